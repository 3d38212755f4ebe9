#include "HAL/PlatformProcess.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

bool FPlatformProcess::LaunchDetached(const FString& Path)
{
    struct stat Info;
    if (Path.empty() || stat(Path.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode) || access(Path.c_str(), X_OK) != 0)
        return false;
    // Everything the children use is prepared before fork: after it they only call
    // async-signal-safe functions.
    std::string Program = Path;
    char* Argv[] = {Program.data(), nullptr};
    pid_t Middle = fork();
    if (Middle < 0) return false;
    if (Middle == 0)
    {
        // The middle child starts the program and leaves at once, so the program is adopted
        // by init and reaped there.
        setsid();
        pid_t Child = fork();
        if (Child == 0)
        {
            execv(Argv[0], Argv);
            _exit(127);
        }
        _exit(Child < 0 ? 1 : 0);
    }
    int Status = 0;
    while (waitpid(Middle, &Status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}
