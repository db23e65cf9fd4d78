/*
 * Keeps the background thread registered under kThreadMisc from Init to Cleanup.
 */
#include "misc_thread.h"

#include "toolkit/nbase/thread_manager.h"
#include "ui/thread_ids.h"

void MiscThread::Init() { nbase::ThreadManager::RegisterThread(kThreadMisc); }

void MiscThread::Cleanup() { nbase::ThreadManager::UnregisterThread(); }
