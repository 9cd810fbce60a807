// Sleeps 50 ms whatever its arguments, then ends with status 0.
#include <time.h>

int main() {
    timespec pause{0, 50 * 1000 * 1000};
    while (nanosleep(&pause, &pause) != 0) {
    }
    return 0;
}
