#include "platform/thread_name.h"

#include <pthread.h>

namespace platform {

void name_this_thread(ThreadName name) noexcept
{
    (void)pthread_setname_np(pthread_self(), name.text());
}

} // namespace platform
