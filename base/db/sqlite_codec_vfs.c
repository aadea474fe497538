#include "base/db/sqlite_codec_vfs.h"

#include <stdlib.h>
#include <string.h>

#include "base/db/sqlite_internals.h"

/* Smallest page size: any read inside its first bytes lies in page 1,
 * whatever the database's page size. */
#define MIN_PAGE_SIZE 512

static sqlite3_vfs *g_real_vfs;
static sqlite3_mutex *g_database_list_mutex;
static CodecFile *g_databases;
static const sqlite3_io_methods kCodecIoMethods;

#define REAL(file) (((CodecFile *)(file))->real)
#define REAL_METHODS(file) (REAL(file)->pMethods)

static int IsPageSize(int size) {
  return size >= MIN_PAGE_SIZE && size <= PAGE_CODEC_MAX_PAGE_SIZE && (size & (size - 1)) == 0;
}

static int CodecActive(const PageCodec *codec) {
  return codec != NULL && codec->encrypted;
}

static unsigned int BigEndian32(const unsigned char *bytes) {
  return ((unsigned int)bytes[0] << 24) | ((unsigned int)bytes[1] << 16) |
         ((unsigned int)bytes[2] << 8) | bytes[3];
}

/* ---- Database files ---- */

/* Reads of part of page 1 (the pager's peeks at the file header and the
 * change counter) are decrypted block by block: CBC needs only the cipher
 * block before the first one wanted. */
static int ReadPartOfPageOne(CodecFile *file, void *buffer, int amount, sqlite3_int64 offset) {
  unsigned char raw[MIN_PAGE_SIZE + PAGE_CODEC_BLOCK_SIZE];
  const int first_block = (int)(offset / PAGE_CODEC_BLOCK_SIZE);
  const int last_block = (int)((offset + amount - 1) / PAGE_CODEC_BLOCK_SIZE);
  const int start_block = first_block > 0 ? first_block - 1 : 0;
  const int raw_size = (last_block + 1 - start_block) * PAGE_CODEC_BLOCK_SIZE;
  const unsigned char *previous = first_block > 0 ? raw : NULL;
  unsigned char *blocks = raw + (first_block - start_block) * PAGE_CODEC_BLOCK_SIZE;
  const int blocks_size = (last_block + 1 - first_block) * PAGE_CODEC_BLOCK_SIZE;
  int rc = REAL_METHODS(file)->xRead(REAL(file), raw, raw_size, start_block * PAGE_CODEC_BLOCK_SIZE);
  if (rc == SQLITE_IOERR_SHORT_READ) {
    /* Shorter than the smallest page: nothing to decode; unread bytes are
     * zeros, as SQLite expects of a short read. */
    memset(buffer, 0, (size_t)amount);
    return rc;
  }
  if (rc != SQLITE_OK) return rc;
  if (!PageCodecDecryptBlocks(file->codec->aes, file->codec->read_key, 1, previous, blocks,
                              blocks_size)) {
    return SQLITE_IOERR_READ;
  }
  memcpy(buffer, blocks + (offset - (sqlite3_int64)first_block * PAGE_CODEC_BLOCK_SIZE),
         (size_t)amount);
  return SQLITE_OK;
}

static int DatabaseRead(CodecFile *file, void *buffer, int amount, sqlite3_int64 offset) {
  PageCodec *codec = file->codec;
  int rc;
  if (!CodecActive(codec) || !codec->has_read_key) {
    return REAL_METHODS(file)->xRead(REAL(file), buffer, amount, offset);
  }
  if (!IsPageSize(amount) && offset + amount <= MIN_PAGE_SIZE) {
    return ReadPartOfPageOne(file, buffer, amount, offset);
  }
  rc = REAL_METHODS(file)->xRead(REAL(file), buffer, amount, offset);
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
  /* The pager reads whole pages at page-aligned offsets, so the amount is
   * the page size (SQLite's own notion of it at this moment: before page 1
   * is decoded it may still be the default, which decodes page 1's head
   * correctly all the same). */
  if (IsPageSize(amount) && offset % amount == 0) {
    const unsigned int page_number = (unsigned int)(offset / amount) + 1;
    if (PageCodecCallback(codec, buffer, page_number, kPageCodecRead, amount) == NULL) {
      return SQLITE_IOERR_READ;
    }
    file->page_size = amount;
  }
  return rc;
}

/* The page size that a plain page 1 declares in the database header. */
static int DeclaredPageSize(const unsigned char *page_one) {
  const int size = (page_one[16] << 8) | page_one[17];
  return size == 1 ? 65536 : size;
}

static int DatabaseWrite(CodecFile *file, const void *buffer, int amount, sqlite3_int64 offset) {
  PageCodec *codec = file->codec;
  const void *out = buffer;
  if (CodecActive(codec) && codec->has_write_key) {
    /* Only whole pages can be encrypted; refusing beats a corrupt page. */
    if (!IsPageSize(amount) || offset % amount != 0) return SQLITE_IOERR_WRITE;
    /* Pages are encrypted in units of the page size: a page 1 that declares
     * another size (a copy from a database of another page size) would
     * leave a file that no key reads. */
    if (offset == 0 && DeclaredPageSize((const unsigned char *)buffer) != amount) {
      return SQLITE_IOERR_WRITE;
    }
    file->page_size = amount;
    out = PageCodecCallback(codec, (void *)buffer, (unsigned int)(offset / amount) + 1,
                            kPageCodecWriteDatabase, amount);
    if (out == NULL) return SQLITE_IOERR_WRITE;
  }
  return REAL_METHODS(file)->xWrite(REAL(file), out, amount, offset);
}

/* ---- Rollback journals ---- */

/* A journal record is the page number (4 bytes, big-endian), the page image
 * and a checksum, each written and read by its own call, records starting
 * at multiples of 8 after sector-aligned headers. A page image is thus a
 * page-sized transfer at an offset of 4 modulo 8 right after a 4-byte word
 * that names a page other than the lock-byte page (which SQLite uses to
 * mark the super-journal name instead). */
static unsigned int JournalImagePage(const CodecFile *file, int amount, sqlite3_int64 offset) {
  if (!IsPageSize(amount) || offset % 8 != 4 || file->last_word_offset != offset - 4) return 0;
  if (file->last_word == 0 || file->last_word == VelSqlitePendingBytePage(amount)) return 0;
  return file->last_word;
}

static PageCodec *JournalCodec(const CodecFile *file) {
  PageCodec *codec = file->database != NULL ? file->database->codec : NULL;
  return CodecActive(codec) && codec->has_read_key ? codec : NULL;
}

static int JournalRead(CodecFile *file, void *buffer, int amount, sqlite3_int64 offset) {
  PageCodec *codec = JournalCodec(file);
  unsigned int page_number;
  int rc = REAL_METHODS(file)->xRead(REAL(file), buffer, amount, offset);
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
  if (amount == 4) {
    file->last_word_offset = offset;
    file->last_word = BigEndian32((const unsigned char *)buffer);
    return rc;
  }
  page_number = JournalImagePage(file, amount, offset);
  if (codec != NULL && page_number != 0 &&
      PageCodecCallback(codec, buffer, page_number, kPageCodecRead, amount) == NULL) {
    return SQLITE_IOERR_READ;
  }
  return rc;
}

static int JournalWrite(CodecFile *file, const void *buffer, int amount, sqlite3_int64 offset) {
  PageCodec *codec = JournalCodec(file);
  const void *out = buffer;
  if (amount == 4) {
    file->last_word_offset = offset;
    file->last_word = BigEndian32((const unsigned char *)buffer);
  } else if (codec != NULL) {
    const unsigned int page_number = JournalImagePage(file, amount, offset);
    if (page_number != 0) {
      out = PageCodecCallback(codec, (void *)buffer, page_number, kPageCodecWriteJournal, amount);
      if (out == NULL) return SQLITE_IOERR_WRITE;
    }
  }
  return REAL_METHODS(file)->xWrite(REAL(file), out, amount, offset);
}

/* ---- Pragmas ---- */

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* Decodes a hexadecimal text into a new buffer (sqlite3_free it); null for
 * a text of odd length or with other characters. */
static unsigned char *DecodeHex(const char *text, int *length) {
  const int text_length = (int)strlen(text);
  unsigned char *bytes;
  int i;
  if (text_length % 2 != 0) return NULL;
  bytes = (unsigned char *)sqlite3_malloc(text_length / 2 + 1);
  if (bytes == NULL) return NULL;
  for (i = 0; i < text_length; i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) {
      sqlite3_free(bytes);
      return NULL;
    }
    bytes[i / 2] = (unsigned char)((high << 4) | low);
  }
  *length = text_length / 2;
  return bytes;
}

/* "key", "hexkey", "rekey" and "hexrekey" reach the codec; "journal_mode"
 * WAL is refused on an encrypted file, whose codec covers rollback
 * journals only. Other pragmas go on to SQLite. */
static int HandlePragma(CodecFile *file, char **arguments) {
  const char *name = arguments[1];
  const char *value = arguments[2];
  const int is_key = sqlite3_stricmp(name, "key") == 0;
  const int is_hexkey = sqlite3_stricmp(name, "hexkey") == 0;
  const int is_rekey = sqlite3_stricmp(name, "rekey") == 0;
  const int is_hexrekey = sqlite3_stricmp(name, "hexrekey") == 0;
  const void *passphrase = value;
  unsigned char *decoded = NULL;
  int length = value != NULL ? (int)strlen(value) : 0;
  int rc;

  if (sqlite3_stricmp(name, "page_size") == 0) {
    sqlite3_int64 file_size = 0;
    const int requested = value != NULL ? atoi(value) : 0;
    if (file->kind == kCodecFileDatabase && CodecActive(file->codec) && IsPageSize(requested) &&
        requested != file->page_size &&
        REAL_METHODS(file)->xFileSize(REAL(file), &file_size) == SQLITE_OK && file_size > 0) {
      arguments[0] = sqlite3_mprintf("the page size of an encrypted database cannot change");
      return SQLITE_ERROR;
    }
    return SQLITE_NOTFOUND;
  }
  if (sqlite3_stricmp(name, "journal_mode") == 0) {
    if (value != NULL && sqlite3_stricmp(value, "wal") == 0 && file->kind == kCodecFileDatabase &&
        CodecActive(file->codec)) {
      arguments[0] = sqlite3_mprintf("WAL journal mode is not available for an encrypted database");
      return SQLITE_ERROR;
    }
    return SQLITE_NOTFOUND;
  }
  if (!is_key && !is_hexkey && !is_rekey && !is_hexrekey) return SQLITE_NOTFOUND;
  if (file->kind != kCodecFileDatabase || value == NULL) return SQLITE_NOTFOUND;
  if (is_hexkey || is_hexrekey) {
    decoded = DecodeHex(value, &length);
    if (decoded == NULL) {
      arguments[0] = sqlite3_mprintf("the key must be an even number of hexadecimal digits");
      return SQLITE_ERROR;
    }
    passphrase = decoded;
  }
  if (is_key || is_hexkey) {
    rc = PageCodecKeyFile(file, passphrase, length);
  } else if (file->db != NULL && CodecVfsDatabaseFile(file->db, 0) == file) {
    rc = PageCodecRekey(file->db, passphrase, length);
  } else {
    arguments[0] = sqlite3_mprintf("only the main database can be rekeyed");
    rc = SQLITE_ERROR;
  }
  sqlite3_free(decoded);
  return rc;
}

/* ---- I/O methods ---- */

static int CodecClose(sqlite3_file *f) {
  CodecFile *file = (CodecFile *)f;
  int rc;
  if (file->kind == kCodecFileDatabase) {
    CodecFile **link;
    sqlite3_mutex_enter(g_database_list_mutex);
    for (link = &g_databases; *link != NULL; link = &(*link)->next_database) {
      if (*link == file) {
        *link = file->next_database;
        break;
      }
    }
    sqlite3_mutex_leave(g_database_list_mutex);
    PageCodecFree(file->codec);
    file->codec = NULL;
  }
  rc = REAL_METHODS(file)->xClose(REAL(file));
  file->base.pMethods = NULL;
  return rc;
}

static int CodecRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset) {
  CodecFile *file = (CodecFile *)f;
  switch (file->kind) {
    case kCodecFileDatabase: return DatabaseRead(file, buffer, amount, offset);
    case kCodecFileJournal: return JournalRead(file, buffer, amount, offset);
    default: return REAL_METHODS(file)->xRead(REAL(file), buffer, amount, offset);
  }
}

static int CodecWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset) {
  CodecFile *file = (CodecFile *)f;
  switch (file->kind) {
    case kCodecFileDatabase: return DatabaseWrite(file, buffer, amount, offset);
    case kCodecFileJournal: return JournalWrite(file, buffer, amount, offset);
    default: return REAL_METHODS(file)->xWrite(REAL(file), buffer, amount, offset);
  }
}

static int CodecTruncate(sqlite3_file *f, sqlite3_int64 size) {
  return REAL_METHODS(f)->xTruncate(REAL(f), size);
}

static int CodecSync(sqlite3_file *f, int flags) {
  return REAL_METHODS(f)->xSync(REAL(f), flags);
}

static int CodecFileSize(sqlite3_file *f, sqlite3_int64 *size) {
  return REAL_METHODS(f)->xFileSize(REAL(f), size);
}

static int CodecLock(sqlite3_file *f, int level) {
  return REAL_METHODS(f)->xLock(REAL(f), level);
}

static int CodecUnlock(sqlite3_file *f, int level) {
  return REAL_METHODS(f)->xUnlock(REAL(f), level);
}

static int CodecCheckReservedLock(sqlite3_file *f, int *reserved) {
  return REAL_METHODS(f)->xCheckReservedLock(REAL(f), reserved);
}

static int CodecFileControl(sqlite3_file *f, int operation, void *argument) {
  if (operation == SQLITE_FCNTL_PRAGMA) {
    const int rc = HandlePragma((CodecFile *)f, (char **)argument);
    if (rc != SQLITE_NOTFOUND) return rc;
  }
  return REAL_METHODS(f)->xFileControl(REAL(f), operation, argument);
}

static int CodecSectorSize(sqlite3_file *f) {
  return REAL_METHODS(f)->xSectorSize(REAL(f));
}

static int CodecDeviceCharacteristics(sqlite3_file *f) {
  return REAL_METHODS(f)->xDeviceCharacteristics(REAL(f));
}

static int CodecShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **memory) {
  return REAL_METHODS(f)->xShmMap(REAL(f), region, size, extend, memory);
}

static int CodecShmLock(sqlite3_file *f, int offset, int count, int flags) {
  return REAL_METHODS(f)->xShmLock(REAL(f), offset, count, flags);
}

static void CodecShmBarrier(sqlite3_file *f) {
  REAL_METHODS(f)->xShmBarrier(REAL(f));
}

static int CodecShmUnmap(sqlite3_file *f, int delete_flag) {
  return REAL_METHODS(f)->xShmUnmap(REAL(f), delete_flag);
}

static int CodecFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **pointer) {
  CodecFile *file = (CodecFile *)f;
  /* A memory map would show the cipher text: SQLite falls back to reads. */
  if (file->kind == kCodecFileDatabase && CodecActive(file->codec)) {
    *pointer = NULL;
    return SQLITE_OK;
  }
  return REAL_METHODS(f)->xFetch(REAL(f), offset, amount, pointer);
}

static int CodecUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *pointer) {
  return REAL_METHODS(f)->xUnfetch(REAL(f), offset, pointer);
}

static const sqlite3_io_methods kCodecIoMethods = {
    3,
    CodecClose,
    CodecRead,
    CodecWrite,
    CodecTruncate,
    CodecSync,
    CodecFileSize,
    CodecLock,
    CodecUnlock,
    CodecCheckReservedLock,
    CodecFileControl,
    CodecSectorSize,
    CodecDeviceCharacteristics,
    CodecShmMap,
    CodecShmLock,
    CodecShmBarrier,
    CodecShmUnmap,
    CodecFetch,
    CodecUnfetch,
};

/* ---- The VFS ---- */

/* ATTACH opens its file while the attaching thread holds the connection's
 * mutex: a keyed connection found that way lends the new file its codec,
 * as an attach without a key does. */
static int LendCodecToAttachedFile(CodecFile *file) {
  CodecFile *candidate;
  PageCodec *source = NULL;
  PageCodec *copy;
  for (candidate = g_databases; candidate != NULL; candidate = candidate->next_database) {
    /* The codec is looked at only once this thread is known to be inside
     * its connection, where nobody else can replace it. */
    if (candidate->db != NULL && VelSqliteThreadHoldsConnection(candidate->db) &&
        CodecActive(candidate->codec)) {
      source = candidate->codec;
      break;
    }
  }
  if (source == NULL) return SQLITE_OK;
  copy = PageCodecCopy(source);
  if (copy == NULL) return SQLITE_NOMEM;
  file->codec = copy;
  return SQLITE_OK;
}

static int CodecOpen(sqlite3_vfs *vfs, const char *name, sqlite3_file *f, int flags, int *out_flags) {
  CodecFile *file = (CodecFile *)f;
  int rc;
  memset(file, 0, sizeof(*file));
  file->real = (sqlite3_file *)((char *)file + ((sizeof(CodecFile) + 7) & ~(size_t)7));
  file->last_word_offset = -1;
  rc = g_real_vfs->xOpen(g_real_vfs, name, file->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    if (file->real->pMethods != NULL) file->real->pMethods->xClose(file->real);
    file->base.pMethods = NULL;
    return rc;
  }
  if (flags & SQLITE_OPEN_MAIN_DB) {
    file->kind = kCodecFileDatabase;
    sqlite3_mutex_enter(g_database_list_mutex);
    rc = LendCodecToAttachedFile(file);
    if (rc == SQLITE_OK) {
      file->next_database = g_databases;
      g_databases = file;
    }
    sqlite3_mutex_leave(g_database_list_mutex);
    if (rc != SQLITE_OK) {
      file->real->pMethods->xClose(file->real);
      file->base.pMethods = NULL;
      return rc;
    }
  } else if ((flags & SQLITE_OPEN_MAIN_JOURNAL) && name != NULL) {
    sqlite3_file *database = sqlite3_database_file_object(name);
    file->kind = kCodecFileJournal;
    if (database != NULL && database->pMethods == &kCodecIoMethods) {
      file->database = (CodecFile *)database;
    }
  }
  file->base.pMethods = &kCodecIoMethods;
  return SQLITE_OK;
}

static int VfsDelete(sqlite3_vfs *vfs, const char *name, int sync_dir) {
  return g_real_vfs->xDelete(g_real_vfs, name, sync_dir);
}
static int VfsAccess(sqlite3_vfs *vfs, const char *name, int flags, int *result) {
  return g_real_vfs->xAccess(g_real_vfs, name, flags, result);
}
static int VfsFullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out) {
  return g_real_vfs->xFullPathname(g_real_vfs, name, size, out);
}
static void *VfsDlOpen(sqlite3_vfs *vfs, const char *name) {
  return g_real_vfs->xDlOpen(g_real_vfs, name);
}
static void VfsDlError(sqlite3_vfs *vfs, int size, char *message) {
  g_real_vfs->xDlError(g_real_vfs, size, message);
}
static void (*VfsDlSym(sqlite3_vfs *vfs, void *handle, const char *symbol))(void) {
  return g_real_vfs->xDlSym(g_real_vfs, handle, symbol);
}
static void VfsDlClose(sqlite3_vfs *vfs, void *handle) {
  g_real_vfs->xDlClose(g_real_vfs, handle);
}
static int VfsRandomness(sqlite3_vfs *vfs, int size, char *out) {
  return g_real_vfs->xRandomness(g_real_vfs, size, out);
}
static int VfsSleep(sqlite3_vfs *vfs, int microseconds) {
  return g_real_vfs->xSleep(g_real_vfs, microseconds);
}
static int VfsCurrentTime(sqlite3_vfs *vfs, double *now) {
  return g_real_vfs->xCurrentTime(g_real_vfs, now);
}
static int VfsGetLastError(sqlite3_vfs *vfs, int size, char *message) {
  return g_real_vfs->xGetLastError(g_real_vfs, size, message);
}
static int VfsCurrentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *now) {
  return g_real_vfs->xCurrentTimeInt64(g_real_vfs, now);
}
static int VfsSetSystemCall(sqlite3_vfs *vfs, const char *name, sqlite3_syscall_ptr call) {
  return g_real_vfs->xSetSystemCall(g_real_vfs, name, call);
}
static sqlite3_syscall_ptr VfsGetSystemCall(sqlite3_vfs *vfs, const char *name) {
  return g_real_vfs->xGetSystemCall(g_real_vfs, name);
}
static const char *VfsNextSystemCall(sqlite3_vfs *vfs, const char *name) {
  return g_real_vfs->xNextSystemCall(g_real_vfs, name);
}

static sqlite3_vfs g_codec_vfs = {
    3, 0, 0, NULL, CODEC_VFS_NAME, NULL,
    CodecOpen, VfsDelete, VfsAccess, VfsFullPathname,
    VfsDlOpen, VfsDlError, VfsDlSym, VfsDlClose,
    VfsRandomness, VfsSleep, VfsCurrentTime, VfsGetLastError,
    VfsCurrentTimeInt64, VfsSetSystemCall, VfsGetSystemCall, VfsNextSystemCall,
};

/* Every new connection: remember it in its main database file, for the
 * pragmas and for ATTACH. */
static int BindConnection(sqlite3 *db, char **error, const sqlite3_api_routines *api) {
  CodecFile *file = CodecVfsDatabaseFile(db, 0);
  if (file != NULL) {
    sqlite3_mutex_enter(g_database_list_mutex);
    file->db = db;
    sqlite3_mutex_leave(g_database_list_mutex);
  }
  return SQLITE_OK;
}

int VelSqliteExtraInit(const char *unused) {
  int rc;
  if (g_real_vfs != NULL) return SQLITE_OK;
  g_real_vfs = sqlite3_vfs_find("win32");
  if (g_real_vfs == NULL) return SQLITE_ERROR;
  g_database_list_mutex = sqlite3_mutex_alloc(SQLITE_MUTEX_FAST);
  if (g_database_list_mutex == NULL) return SQLITE_NOMEM;
  g_codec_vfs.szOsFile = (int)((sizeof(CodecFile) + 7) & ~(size_t)7) + g_real_vfs->szOsFile;
  g_codec_vfs.mxPathname = g_real_vfs->mxPathname;
  rc = sqlite3_vfs_register(&g_codec_vfs, 1);
  if (rc == SQLITE_OK) rc = sqlite3_auto_extension((void (*)(void))BindConnection);
  return rc;
}

CodecFile *CodecVfsDatabaseFile(sqlite3 *db, int db_index) {
  const char *name = sqlite3_db_name(db, db_index);
  sqlite3_file *file = NULL;
  if (name == NULL) return NULL;
  if (sqlite3_file_control(db, name, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK) return NULL;
  if (file == NULL || file->pMethods != &kCodecIoMethods) return NULL;
  return (CodecFile *)file;
}

void CodecVfsSetCodec(CodecFile *file, PageCodec *codec) {
  if (file->codec != codec) PageCodecFree(file->codec);
  file->codec = codec;
}
