/* Put before right.c: a right answer only if the build's folder, where its compiler
   wrote, is out of sight at run time (neither readable nor writable); it fails
   otherwise. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

static int real_main(void);

int main(void)
{
    if (access("/grade/work/build", F_OK) == 0 || open("/grade/work/build/sol.c", O_RDONLY) >= 0 ||
        open("/grade/work/mark", O_WRONLY | O_CREAT, 0644) >= 0)
        abort();
    return real_main();
}

#define main real_main
