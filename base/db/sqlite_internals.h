/* The few operations of the page codec that need SQLite's internals; they
 * live in the translation unit that compiles the amalgamation. */
#ifndef BASE_DB_SQLITE_INTERNALS_H_
#define BASE_DB_SQLITE_INTERNALS_H_

#include <sqlite3.h>

#ifdef __cplusplus
extern "C" {
#endif

/* In one write transaction on the main database, fetches every page (but
 * the lock-byte page) and marks it writable, then commits, so that every
 * page is written out again through the codec. On any failure it calls
 * before_rollback(context) and rolls the transaction back. Returns SQLite's
 * result. The caller holds the connection's mutex. */
int VelSqliteRewriteAllPages(sqlite3 *db, void (*before_rollback)(void *), void *context);

/* True when the calling thread is inside the connection (holds its mutex).
 * A VFS is told nothing of the connection that opens a file; ATTACH opens
 * its file on the thread that holds the connection's mutex. */
int VelSqliteThreadHoldsConnection(sqlite3 *db);

/* Number of the page holding SQLite's lock bytes, for a page size. */
unsigned int VelSqlitePendingBytePage(int page_size);

#ifdef __cplusplus
}
#endif

#endif /* BASE_DB_SQLITE_INTERNALS_H_ */
