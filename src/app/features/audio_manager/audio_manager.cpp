/*
 * Finishes each sound request silently.
 */
#include "features/audio_manager/audio_manager.h"

namespace quillomar {

QCoro::Task<> AudioManager::playError() const
{
    // Without this keyword, the body is no coroutine and returns no task.
    co_return;
}

QCoro::Task<> AudioManager::playPopup() const
{
    co_return;
}

} // namespace quillomar
