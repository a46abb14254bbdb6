// An open file descriptor that is closed when its owner goes out of scope.
#pragma once

#include <unistd.h>

namespace pel {

struct Descriptor {
    int fd;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace pel
