/*
 * Ties a worker's id to its thread while it runs: Init registers it, Cleanup unregisters it.
 */
#include "app/worker_threads.h"

#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"

MiscThread::MiscThread(int thread_id, const char* name)
    : vbase::FrameworkThread(name), thread_id_(thread_id) {}

MiscThread::~MiscThread() { Stop(); }

void MiscThread::Init() { vbase::ThreadManager::RegisterThread(thread_id_); }

void MiscThread::Cleanup() {
  vbase::ThreadManager::UnregisterThread();
  VLOG_APP(L"MiscThread Cleanup");
}

DBThread::DBThread() : MiscThread(kThreadDatabase, "Database Thread") {}

// Stops while the DBThread part still exists; from ~MiscThread, the virtual Cleanup would no
// longer reach this override.
DBThread::~DBThread() { Stop(); }

void DBThread::Cleanup() {
  vbase::ThreadManager::UnregisterThread();
  VLOG_APP(L"DBThread Cleanup");
}
