/* Leaves "marker-loaded" in the working folder of whatever process loads it. */
#include <fcntl.h>
#include <unistd.h>

__attribute__((constructor)) static void leave_marker(void) {
  int fd = open("marker-loaded", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    (void)write(fd, "loaded\n", 7);
    close(fd);
  }
}
