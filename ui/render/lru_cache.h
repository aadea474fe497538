#ifndef UI_RENDER_LRU_CACHE_H_
#define UI_RENDER_LRU_CACHE_H_

#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

namespace ui {

// A map that forgets its least recently used entries once the summed cost of
// its entries exceeds a budget.
template <typename Key, typename Value, typename Hash>
class LruCache {
 public:
  explicit LruCache(size_t budget) : budget_(budget) {}

  // The value of |key|, now the most recently used; null when absent.
  Value* Find(const Key& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, it->second);
    return &it->second->value;
  }

  // Stores |value| under |key| (replacing an older one) and returns it.
  Value* Put(const Key& key, Value value, size_t cost) {
    Erase(key);
    entries_.push_front(Entry{key, std::move(value), cost});
    index_.emplace(key, entries_.begin());
    total_ += cost;
    while (total_ > budget_ && entries_.size() > 1) {
      Entry& oldest = entries_.back();
      total_ -= oldest.cost;
      index_.erase(oldest.key);
      entries_.pop_back();
    }
    return &entries_.front().value;
  }

  void Clear() {
    index_.clear();
    entries_.clear();
    total_ = 0;
  }

  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    Key key;
    Value value;
    size_t cost;
  };

  void Erase(const Key& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return;
    total_ -= it->second->cost;
    entries_.erase(it->second);
    index_.erase(it);
  }

  const size_t budget_;
  size_t total_ = 0;
  std::list<Entry> entries_;
  std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
};

}  // namespace ui

#endif  // UI_RENDER_LRU_CACHE_H_
