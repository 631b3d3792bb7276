/*
 * Settles the time zone, then runs the command-line application on the program's arguments and
 * returns its result.
 */
#include "CArguments.h"
#include "CCliApp.h"
#include "CTime.h"

int main(int argc, char** argv) {
    CTime::SettleZone();
    CArguments arguments(argc, argv);
    CCliApp app;
    return app.Run(arguments.Count(), arguments.Values());
}
