#include "base/db/sqlite_page_codec.h"

#include <stddef.h>
#include <string.h>

#include "base/db/sqlite_codec_vfs.h"
#include "base/db/sqlite_internals.h"

/* A record with its flags clear and a fresh AES context; the 64 KB page
 * buffer is left as it comes. */
static PageCodec *PageCodecNew(void) {
  PageCodec *codec = (PageCodec *)sqlite3_malloc(sizeof(PageCodec));
  if (codec == NULL) return NULL;
  memset(codec, 0, offsetof(PageCodec, page_buffer));
  codec->aes = PageCodecNewAesContext();
  if (codec->aes == NULL) {
    sqlite3_free(codec);
    return NULL;
  }
  return codec;
}

void PageCodecFree(PageCodec *codec) {
  if (codec == NULL) return;
  EVP_CIPHER_CTX_free(codec->aes);
  /* The keys do not outlive the connection in freed memory. */
  memset(codec, 0, offsetof(PageCodec, page_buffer));
  sqlite3_free(codec);
}

PageCodec *PageCodecCopy(const PageCodec *source) {
  PageCodec *codec = PageCodecNew();
  if (codec == NULL) return NULL;
  codec->encrypted = source->encrypted;
  codec->has_read_key = source->has_read_key;
  memcpy(codec->read_key, source->read_key, PAGE_CODEC_KEY_SIZE);
  codec->has_write_key = source->has_write_key;
  memcpy(codec->write_key, source->write_key, PAGE_CODEC_KEY_SIZE);
  return codec;
}

void *PageCodecCallback(PageCodec *codec, void *data, unsigned int page_number, int operation,
                        int page_size) {
  if (codec == NULL || !codec->encrypted) return data;
  switch (operation) {
    case 0:
    case 2:
    case kPageCodecRead:
      if (codec->has_read_key &&
          !PageCodecDecryptPage(codec->aes, codec->read_key, page_number, (unsigned char *)data,
                                page_size)) {
        return NULL;
      }
      return data;
    case kPageCodecWriteDatabase:
    case kPageCodecWriteJournal: {
      /* The database file takes the write key; journal images take the
       * read key, so that rolling back halfway through a rekey restores
       * pages that the old key still reads. */
      const int journal = operation == kPageCodecWriteJournal;
      const int has_key = journal ? codec->has_read_key : codec->has_write_key;
      const unsigned char *key = journal ? codec->read_key : codec->write_key;
      if (!has_key) return data;
      if (page_size > PAGE_CODEC_MAX_PAGE_SIZE) return NULL;
      memcpy(codec->page_buffer, data, (size_t)page_size);
      if (!PageCodecEncryptPage(codec->aes, key, page_number, codec->page_buffer, page_size)) {
        return NULL;
      }
      return codec->page_buffer;
    }
    default:
      return data;
  }
}

int PageCodecKeyFile(struct CodecFile *file, const void *passphrase, int length) {
  PageCodec *codec;
  if (passphrase == NULL || length < 1) return SQLITE_OK;
  codec = PageCodecNew();
  if (codec == NULL) return SQLITE_NOMEM;
  codec->encrypted = 1;
  codec->has_read_key = 1;
  codec->has_write_key = 1;
  PageCodecDeriveKey(passphrase, length, codec->read_key);
  memcpy(codec->write_key, codec->read_key, PAGE_CODEC_KEY_SIZE);
  CodecVfsSetCodec(file, codec);
  return SQLITE_OK;
}

/* True when the database has no file at all (in memory or a temporary
 * database not written yet): there is nothing to encrypt. */
static int LivesInMemory(sqlite3 *db, int db_index) {
  const char *name = sqlite3_db_name(db, db_index);
  const char *path = name != NULL ? sqlite3_db_filename(db, name) : NULL;
  return path == NULL || path[0] == '\0';
}

int PageCodecAttach(sqlite3 *db, int db_index, const void *passphrase, int length) {
  CodecFile *file;
  int rc = SQLITE_OK;
  if (db == NULL) return SQLITE_MISUSE;
  sqlite3_mutex_enter(sqlite3_db_mutex(db));
  file = CodecVfsDatabaseFile(db, db_index);
  if (passphrase != NULL && length >= 1) {
    if (file != NULL) {
      rc = PageCodecKeyFile(file, passphrase, length);
    } else if (!LivesInMemory(db, db_index)) {
      /* A file of another VFS cannot be encrypted: refusing keeps the caller
       * from writing its data in the clear. */
      rc = SQLITE_ERROR;
    }
  } else if (db_index != 0 && length >= 1 && file != NULL) {
    /* An attached database without a key text takes the main database's
     * codec; with a plain main database it stays plain. */
    CodecFile *main_file = CodecVfsDatabaseFile(db, 0);
    if (main_file != NULL && main_file->codec != NULL && main_file->codec->encrypted) {
      PageCodec *copy = PageCodecCopy(main_file->codec);
      if (copy == NULL) {
        rc = SQLITE_NOMEM;
      } else {
        CodecVfsSetCodec(file, copy);
      }
    }
  }
  sqlite3_mutex_leave(sqlite3_db_mutex(db));
  return rc;
}

void PageCodecGetKey(sqlite3 *db, int db_index, void **key, int *length) {
  CodecFile *main_file;
  *key = NULL;
  *length = 0;
  if (db == NULL) return;
  sqlite3_mutex_enter(sqlite3_db_mutex(db));
  main_file = CodecVfsDatabaseFile(db, 0);
  if (main_file != NULL && main_file->codec != NULL && main_file->codec->encrypted) *length = 1;
  sqlite3_mutex_leave(sqlite3_db_mutex(db));
}

/* Called before a failed rekey rolls back: pages the rollback writes back
 * must go out as the file had them (old key, or plain). */
static void RestoreOldKey(void *context) {
  PageCodec *codec = (PageCodec *)context;
  if (codec->has_read_key) {
    memcpy(codec->write_key, codec->read_key, PAGE_CODEC_KEY_SIZE);
    codec->has_write_key = 1;
  } else {
    codec->has_write_key = 0;
  }
}

static int RekeyLocked(sqlite3 *db, const void *passphrase, int length) {
  const int has_passphrase = passphrase != NULL && length > 0;
  CodecFile *file = CodecVfsDatabaseFile(db, 0);
  PageCodec *codec;
  int rc;

  if (file == NULL) return LivesInMemory(db, 0) ? SQLITE_OK : SQLITE_ERROR;
  codec = file->codec;
  if (!has_passphrase && (codec == NULL || !codec->encrypted)) return SQLITE_OK;
  /* The rekey commits its own transaction: it must not commit the
   * caller's half-done one. */
  if (!sqlite3_get_autocommit(db)) return SQLITE_ERROR;

  if (codec != NULL && codec->encrypted) {
    if (has_passphrase) {
      PageCodecDeriveKey(passphrase, length, codec->write_key);
      codec->has_write_key = 1;
    } else {
      codec->has_write_key = 0;
    }
  } else {
    if (codec == NULL) {
      codec = PageCodecNew();
      if (codec == NULL) return SQLITE_NOMEM;
      CodecVfsSetCodec(file, codec);
    }
    codec->encrypted = 1;
    codec->has_read_key = 0;
    codec->has_write_key = 1;
    PageCodecDeriveKey(passphrase, length, codec->write_key);
  }

  rc = VelSqliteRewriteAllPages(db, RestoreOldKey, codec);
  if (rc == SQLITE_OK) {
    if (codec->has_write_key) {
      memcpy(codec->read_key, codec->write_key, PAGE_CODEC_KEY_SIZE);
      codec->has_read_key = 1;
    } else {
      CodecVfsSetCodec(file, NULL);
    }
  } else if (!codec->has_read_key) {
    CodecVfsSetCodec(file, NULL);
  }
  return rc;
}

int PageCodecRekey(sqlite3 *db, const void *passphrase, int length) {
  int rc;
  if (db == NULL) return SQLITE_MISUSE;
  sqlite3_mutex_enter(sqlite3_db_mutex(db));
  rc = RekeyLocked(db, passphrase, length);
  sqlite3_mutex_leave(sqlite3_db_mutex(db));
  return rc;
}
