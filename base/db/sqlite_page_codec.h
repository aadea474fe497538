/* Transparent page encryption of SQLite database files.
 *
 * Every page of an encrypted file, page 1 included, is AES-128-CBC
 * encrypted with a key and an IV derived from the database key and the page
 * number (see sqlite_page_crypto.h); the page images that SQLite writes to
 * the rollback journal are encrypted the same way with the read key. The
 * codec sits below SQLite's pager in a VFS that is registered as the
 * default one when SQLite initialises, so every connection goes through it
 * and plain files pass through untouched.
 *
 * The entry points take the place of the codec hooks of an SQLite build
 * with codec support: PageCodecAttach (sqlite3_key and the attach hook),
 * PageCodecGetKey and PageCodecRekey (sqlite3_rekey). The pragmas "key",
 * "hexkey", "rekey" and "hexrekey" reach them too, and ATTACH without a key
 * on a keyed connection encrypts the attached file with the main key. */
#ifndef BASE_DB_SQLITE_PAGE_CODEC_H_
#define BASE_DB_SQLITE_PAGE_CODEC_H_

#include <sqlite3.h>

#include "base/db/sqlite_page_crypto.h"

#ifdef __cplusplus
extern "C" {
#endif

/* SQLite's largest page size: the encrypted copy of any page fits. */
#define PAGE_CODEC_MAX_PAGE_SIZE 65536

/* Operation codes of the page callback (SQLite's). */
enum {
  kPageCodecRead = 3,           /* 0 and 2 mean the same */
  kPageCodecWriteDatabase = 6,
  kPageCodecWriteJournal = 7
};

/* One per database file of a connection, owned by the file. In normal use
 * both keys are set and equal; they differ only during a rekey. */
typedef struct PageCodec {
  int encrypted;        /* 0: every page passes through unchanged */
  int has_read_key;     /* pages read (and journal images) use read_key */
  unsigned char read_key[PAGE_CODEC_KEY_SIZE];
  int has_write_key;    /* pages written to the file use write_key; else plain */
  unsigned char write_key[PAGE_CODEC_KEY_SIZE];
  EVP_CIPHER_CTX *aes;  /* re-keyed for every page */
  /* Receives the encrypted copy of a page being written: SQLite's cached
   * page stays plain, and nothing is allocated per page. */
  unsigned char page_buffer[PAGE_CODEC_MAX_PAGE_SIZE];
} PageCodec;

/* Attaches the codec to database db_index of the connection (0 main, 2 and
 * up attached) with the passphrase's key. An empty passphrase attaches
 * nothing; a null one of length 1 or more on an attached database copies
 * the main database's codec. Returns SQLITE_OK, or SQLITE_NOMEM, or
 * SQLITE_ERROR when a key is given for a file that cannot carry a codec
 * (one opened through another VFS): the caller must not use it as
 * encrypted. */
int PageCodecAttach(sqlite3 *db, int db_index, const void *passphrase, int length);

/* Never reveals a key: *key is set to null and *length to 1 when the main
 * database has an active codec, else 0. */
void PageCodecGetKey(sqlite3 *db, int db_index, void **key, int *length);

/* Re-encrypts the main database with the new passphrase (an empty one makes
 * the file plain; on a plain file a passphrase encrypts it). A failure
 * leaves the file readable with the key it had. Returns SQLite's result. */
int PageCodecRekey(sqlite3 *db, const void *passphrase, int length);

/* The page transform: returns the data to use for the operation, which is
 * the page itself (decrypted in place for reads) or the codec's page buffer
 * holding the encrypted copy (writes). */
void *PageCodecCallback(PageCodec *codec, void *data, unsigned int page_number, int operation,
                        int page_size);

void PageCodecFree(PageCodec *codec);

/* For the codec's VFS: keys one database file (the attach step for a file
 * in hand, and the pragmas "key" and "hexkey"), and copies a codec for a
 * file attached without a key. */
struct CodecFile;
int PageCodecKeyFile(struct CodecFile *file, const void *passphrase, int length);
PageCodec *PageCodecCopy(const PageCodec *source);

#ifdef __cplusplus
}
#endif

#endif /* BASE_DB_SQLITE_PAGE_CODEC_H_ */
