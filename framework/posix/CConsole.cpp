#include "../CConsole.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

const size_t kDefaultColumns = 80;

// Read by the threads that take checksums as well; lock free, so the handler may set it.
std::atomic<bool> g_interrupted(false);
static_assert(std::atomic<bool>::is_always_lock_free);
int g_nullInput = -1;

// The null device takes the place of standard input, so that a question that is about to read
// the terminal's answer reads the end of the input at once, however close the interrupt came
// before the read.
void OnInterrupt(int) {
    g_interrupted = true;
    if (g_nullInput >= 0)
        dup2(g_nullInput, STDIN_FILENO);
}

int Descriptor(CConsole::Stream stream) {
    switch (stream) {
        case CConsole::kInput:
            return STDIN_FILENO;
        case CConsole::kOutput:
            return STDOUT_FILENO;
        case CConsole::kError:
            break;
    }
    return STDERR_FILENO;
}

}  // namespace

bool CConsole::IsTerminal(Stream stream) {
    return isatty(Descriptor(stream)) == 1;
}

size_t CConsole::Columns(Stream stream) {
    struct winsize size;
    if (ioctl(Descriptor(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return kDefaultColumns;
    return size.ws_col;
}

void CConsole::IgnoreBrokenPipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

// Without SA_RESTART, so that a question waiting for the terminal's answer ends too. The output
// file's writes go on where a signal broke into them.
void CConsole::CatchInterrupt() {
    if (g_nullInput < 0)
        g_nullInput = open("/dev/null", O_RDONLY | O_CLOEXEC);
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool CConsole::Interrupted() {
    return g_interrupted;
}

bool CConsole::Write(Stream stream, std::string_view text) {
    std::FILE* file = stream == kOutput ? stdout : stderr;
    if (stream == kInput)
        return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fflush(file) == 0 && written;
}
