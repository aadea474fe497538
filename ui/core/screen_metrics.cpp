/*
 * Caches the primary screen's pixel size behind one mutex: the first query, or the first after
 * Refresh, reads it, and later queries return the stored value.
 */
#include "ui/core/screen_metrics.h"

#include <mutex>

namespace ui {

namespace {

std::mutex g_lock;
SIZE g_size = {0, 0};
bool g_valid = false;
std::function<SIZE()> g_source;

SIZE ReadFromSystem() { return SIZE{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}; }

}  // namespace

SIZE ScreenMetrics::PrimaryScreenSize() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_valid) {
    // Runs with g_lock held, so a source must not call back into ScreenMetrics, which would lock
    // the same mutex twice.
    g_size = g_source ? g_source() : ReadFromSystem();
    g_valid = true;
  }
  return g_size;
}

void ScreenMetrics::Refresh() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_valid = false;
}

bool ScreenMetrics::IsDisplayChange(UINT message) {
  return message == WM_DISPLAYCHANGE || message == WM_SETTINGCHANGE || message == WM_DPICHANGED;
}

void ScreenMetrics::SetSourceForTesting(std::function<SIZE()> source) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_source = std::move(source);
  g_valid = false;
}

}  // namespace ui
