#pragma once

#include <QtGlobal>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

// For the calling thread only, drops the capabilities that let root open any
// file, so that a device node's permission bits apply to root as to an
// ordinary user (tests run as root, too); the destructor gives them back.
// Changes nothing for a user who has no such capabilities. works() is false
// where this cannot be done, and the test then skips.
class WithoutFileOverride {
public:
    WithoutFileOverride()
    {
#ifdef Q_OS_LINUX
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &=
            ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH) | (1U << CAP_FOWNER));
        works_ = ::syscall(SYS_capset, &header_, reduced) == 0;
#endif
    }
    ~WithoutFileOverride()
    {
#ifdef Q_OS_LINUX
        if (works_)
            (void)::syscall(SYS_capset, &header_, saved_);
#endif
    }
    WithoutFileOverride(const WithoutFileOverride &) = delete;
    WithoutFileOverride &operator=(const WithoutFileOverride &) = delete;

    bool works() const
    {
        return works_ || ::geteuid() != 0;
    }

private:
    bool works_ = false;
#ifdef Q_OS_LINUX
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
#endif
};
