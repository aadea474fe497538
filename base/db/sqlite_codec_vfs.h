/* The VFS that carries the page codec: a shim over SQLite's "win32" VFS,
 * registered as the default when SQLite initialises. Database files hold
 * their codec; rollback journals find the codec of their database. */
#ifndef BASE_DB_SQLITE_CODEC_VFS_H_
#define BASE_DB_SQLITE_CODEC_VFS_H_

#include <sqlite3.h>

#include "base/db/sqlite_page_codec.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CODEC_VFS_NAME "vel-codec"

typedef enum CodecFileKind {
  kCodecFileOther = 0,     /* passes through */
  kCodecFileDatabase = 1,  /* a main or attached database file */
  kCodecFileJournal = 2    /* the rollback journal of a database file */
} CodecFileKind;

typedef struct CodecFile CodecFile;
struct CodecFile {
  sqlite3_file base;     /* must come first: SQLite sees this */
  sqlite3_file *real;    /* the "win32" file, stored right after this struct */
  CodecFileKind kind;
  /* Database files: the codec (null while plain), the connection whose main
   * database this is (bound when the connection opens), and the list of
   * open database files that ATTACH looks through. */
  PageCodec *codec;
  sqlite3 *db;
  CodecFile *next_database;
  int page_size;         /* of the last whole page read or written */
  /* Journals: the database file, and the last 4-byte word read or written:
   * the pager puts each page image right after its page number. */
  CodecFile *database;
  sqlite3_int64 last_word_offset;
  unsigned int last_word;
};

/* SQLite's SQLITE_EXTRA_INIT hook: registers the VFS as the default and
 * binds every new connection to its main database file. */
int VelSqliteExtraInit(const char *unused);

/* The codec VFS file of database db_index of the connection, or null when
 * that database has no file of this VFS (in memory, or another VFS). */
CodecFile *CodecVfsDatabaseFile(sqlite3 *db, int db_index);

/* Replaces the file's codec (freeing the old one); null makes it plain. */
void CodecVfsSetCodec(CodecFile *file, PageCodec *codec);

#ifdef __cplusplus
}
#endif

#endif /* BASE_DB_SQLITE_CODEC_VFS_H_ */
