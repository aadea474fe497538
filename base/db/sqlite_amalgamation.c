/* SQLite itself, compiled here so that the page codec's few internal
 * operations (sqlite_internals.h) can reach the pager and the b-tree.
 * The build options (thread-safe, temporary data in memory, the codec's VFS
 * registered at initialisation) come from the target's definitions. */
#include "sqlite3.c"

#include "base/db/sqlite_internals.h"

int VelSqliteRewriteAllPages(sqlite3 *db, void (*before_rollback)(void *), void *context) {
  Btree *btree = db->aDb[0].pBt;
  Pager *pager;
  Pgno page_count = 0;
  Pgno lock_page;
  Pgno page_number;
  int rc;

  u8 saved_spill_flags;

  if (btree == 0) return SQLITE_ERROR;
  pager = sqlite3BtreePager(btree);
  sqlite3BtreeEnter(btree);
  /* No spilling of dirty pages while the keys differ: a spilled page that
   * was read back later would be decoded with the old key. */
  saved_spill_flags = pager->doNotSpill;
  pager->doNotSpill |= SPILLFLAG_OFF;
  rc = sqlite3BtreeBeginTrans(btree, 1, 0);
  /* The codec encrypts rollback-journal images only: a database in WAL
   * mode is not rekeyed. */
  if (rc == SQLITE_OK && sqlite3PagerGetJournalMode(pager) == PAGER_JOURNALMODE_WAL) {
    rc = SQLITE_ERROR;
  }
  if (rc == SQLITE_OK) {
    int count = 0;
    sqlite3PagerPagecount(pager, &count);
    page_count = (Pgno)count;
    lock_page = (Pgno)(sqlite3PendingByte / sqlite3BtreeGetPageSize(btree)) + 1;
    for (page_number = 1; rc == SQLITE_OK && page_number <= page_count; ++page_number) {
      DbPage *page = 0;
      if (page_number == lock_page) continue;
      rc = sqlite3PagerGet(pager, page_number, &page, 0);
      if (rc == SQLITE_OK) {
        rc = sqlite3PagerWrite(page);
        sqlite3PagerUnref(page);
      }
    }
    if (rc == SQLITE_OK) rc = sqlite3BtreeCommitPhaseOne(btree, 0);
    if (rc == SQLITE_OK) rc = sqlite3BtreeCommitPhaseTwo(btree, 0);
  }
  if (rc != SQLITE_OK) {
    before_rollback(context);
    sqlite3BtreeRollback(btree, SQLITE_OK, 0);
  }
  pager->doNotSpill = saved_spill_flags;
  sqlite3BtreeLeave(btree);
  return rc;
}

int VelSqliteThreadHoldsConnection(sqlite3 *db) {
  sqlite3_mutex *mutex = sqlite3_db_mutex(db);
  if (mutex == 0) return 0;
  /* SQLite's Windows mutex is a critical section, which records its owner. */
  return (DWORD)(ULONG_PTR)mutex->mutex.OwningThread == GetCurrentThreadId();
}

unsigned int VelSqlitePendingBytePage(int page_size) {
  return (unsigned int)(sqlite3PendingByte / page_size) + 1;
}
