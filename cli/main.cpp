#include "CArguments.h"
#include "CCliApp.h"

int main(int argc, char** argv) {
    CArguments arguments(argc, argv);
    CCliApp app;
    return app.Run(arguments.Count(), arguments.Values());
}
