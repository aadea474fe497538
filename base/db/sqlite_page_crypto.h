/* The cryptography of the encrypted database format: the passphrase-to-key
 * derivation and the per-page AES-128-CBC encryption with a key and an IV
 * that depend on the page number. */
#ifndef BASE_DB_SQLITE_PAGE_CRYPTO_H_
#define BASE_DB_SQLITE_PAGE_CRYPTO_H_

#include <openssl/evp.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PAGE_CODEC_KEY_SIZE 16
#define PAGE_CODEC_BLOCK_SIZE 16

/* Database key from the passphrase bytes (a null passphrase counts as
 * empty); only the first 32 bytes of the passphrase count. */
void PageCodecDeriveKey(const void *passphrase, int length, unsigned char key[PAGE_CODEC_KEY_SIZE]);

/* The page key: MD5 of database key || page number (32-bit little-endian)
 * || salt. */
void PageCodecPageKey(const unsigned char key[PAGE_CODEC_KEY_SIZE], unsigned int page_number,
                      unsigned char page_key[PAGE_CODEC_KEY_SIZE]);

/* The page IV: MD5 of four outputs of the multiplicative congruential
 * generator started from page number + 1. */
void PageCodecPageIv(unsigned int page_number, unsigned char iv[PAGE_CODEC_BLOCK_SIZE]);

/* AES-128-CBC over size bytes in place (size a multiple of 16), with the
 * page's key and IV. The context must come from PageCodecNewAesContext;
 * nothing is allocated. Returns 1 on success. */
int PageCodecEncryptPage(EVP_CIPHER_CTX *aes, const unsigned char key[PAGE_CODEC_KEY_SIZE],
                         unsigned int page_number, unsigned char *data, int size);
int PageCodecDecryptPage(EVP_CIPHER_CTX *aes, const unsigned char key[PAGE_CODEC_KEY_SIZE],
                         unsigned int page_number, unsigned char *data, int size);

/* Decrypts whole blocks [first_block, first_block + size / 16) of a page in
 * place; previous_block is the cipher block before them (null for block 0,
 * which chains from the page IV). For reads of part of page 1. */
int PageCodecDecryptBlocks(EVP_CIPHER_CTX *aes, const unsigned char key[PAGE_CODEC_KEY_SIZE],
                           unsigned int page_number, const unsigned char *previous_block,
                           unsigned char *data, int size);

/* An AES-128-CBC context without padding, keyed later page by page. */
EVP_CIPHER_CTX *PageCodecNewAesContext(void);

#ifdef __cplusplus
}
#endif

#endif /* BASE_DB_SQLITE_PAGE_CRYPTO_H_ */
