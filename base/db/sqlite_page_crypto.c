/* The low-level MD5 and RC4 calls work on stack contexts: no allocation and
 * no provider lookup for the two digests that every page costs. */
#define OPENSSL_SUPPRESS_DEPRECATED

#include "base/db/sqlite_page_crypto.h"

#include <string.h>

#include <openssl/md5.h>
#include <openssl/rc4.h>

/* ---- Constants of the file format: files written with other values cannot
 * be read. Defined here and nowhere else. ---- */

/* Appended to the database key and page number to form each page key. */
static const unsigned char kPageKeySalt[4] = {0x73, 0x41, 0x6c, 0x54}; /* "sAlT" */

/* IV generator: z = kIvMultiplier * z mod kIvModulus (the Park-Miller
 * "minimal standard" generator; the modulus is the prime 2^31 - 1). */
enum {
  kIvMultiplier = 16807,
  kIvModulus = 2147483647,
  kIvSchrageQ = kIvModulus / kIvMultiplier, /* 127773 */
  kIvSchrageR = kIvModulus % kIvMultiplier  /* 2836 */
};

/* The padding string of the PDF standard security handler, which the
 * passphrase derivation follows (revision 3, 128-bit key). */
static const unsigned char kPasswordPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

enum { kKeyHashRounds = 50, kOwnerRc4Passes = 20 };

static void Md5(const void *data, size_t size, unsigned char digest[16]) {
  MD5_CTX md5;
  MD5_Init(&md5);
  MD5_Update(&md5, data, size);
  MD5_Final(digest, &md5);
}

static void Rc4(const unsigned char key[16], const unsigned char *in, unsigned char *out, size_t size) {
  RC4_KEY rc4;
  RC4_set_key(&rc4, 16, key);
  RC4(&rc4, size, in, out);
}

static void PutLittleEndian32(unsigned char *out, unsigned int value) {
  out[0] = (unsigned char)value;
  out[1] = (unsigned char)(value >> 8);
  out[2] = (unsigned char)(value >> 16);
  out[3] = (unsigned char)(value >> 24);
}

void PageCodecDeriveKey(const void *passphrase, int length, unsigned char key[PAGE_CODEC_KEY_SIZE]) {
  unsigned char padded[32];
  unsigned char owner_key[16];
  unsigned char owner[32];
  unsigned char pass_key[16];
  unsigned char buffer[64];
  int used = passphrase != NULL && length > 0 ? length : 0;
  int i;
  int round;

  /* 1. The passphrase cut or completed with the padding string to 32 bytes. */
  if (used > 32) used = 32;
  if (used > 0) memcpy(padded, passphrase, (size_t)used);
  memcpy(padded + used, kPasswordPadding, (size_t)(32 - used));

  /* 2. Owner key from an empty owner password: MD5 of the padding, then 50
   * more rounds. */
  Md5(kPasswordPadding, sizeof(kPasswordPadding), owner_key);
  for (round = 0; round < kKeyHashRounds; ++round) Md5(owner_key, 16, owner_key);

  /* 3. Owner entry: RC4 of the padded passphrase, then 19 more passes, each
   * under the owner key with every byte XORed with the pass number. */
  memcpy(owner, padded, 32);
  for (i = 0; i < kOwnerRc4Passes; ++i) {
    unsigned char pass_key_i[16];
    int k;
    for (k = 0; k < 16; ++k) pass_key_i[k] = (unsigned char)(owner_key[k] ^ i);
    Rc4(pass_key_i, owner, owner, 32);
  }

  /* 4. Database key: MD5 of padded passphrase || owner entry, then 50 more
   * rounds. */
  memcpy(buffer, padded, 32);
  memcpy(buffer + 32, owner, 32);
  Md5(buffer, sizeof(buffer), pass_key);
  for (round = 0; round < kKeyHashRounds; ++round) Md5(pass_key, 16, pass_key);
  memcpy(key, pass_key, PAGE_CODEC_KEY_SIZE);
}

void PageCodecPageKey(const unsigned char key[PAGE_CODEC_KEY_SIZE], unsigned int page_number,
                      unsigned char page_key[PAGE_CODEC_KEY_SIZE]) {
  unsigned char material[PAGE_CODEC_KEY_SIZE + 4 + sizeof(kPageKeySalt)];
  memcpy(material, key, PAGE_CODEC_KEY_SIZE);
  PutLittleEndian32(material + PAGE_CODEC_KEY_SIZE, page_number);
  memcpy(material + PAGE_CODEC_KEY_SIZE + 4, kPageKeySalt, sizeof(kPageKeySalt));
  Md5(material, sizeof(material), page_key);
}

void PageCodecPageIv(unsigned int page_number, unsigned char iv[PAGE_CODEC_BLOCK_SIZE]) {
  unsigned char sequence[16];
  int z = (int)(page_number + 1);
  int i;
  for (i = 0; i < 4; ++i) {
    /* Schrage's method keeps kIvMultiplier * z within 32 signed bits. */
    z = kIvMultiplier * (z % kIvSchrageQ) - kIvSchrageR * (z / kIvSchrageQ);
    if (z < 0) z += kIvModulus;
    PutLittleEndian32(sequence + 4 * i, (unsigned int)z);
  }
  Md5(sequence, sizeof(sequence), iv);
}

EVP_CIPHER_CTX *PageCodecNewAesContext(void) {
  EVP_CIPHER_CTX *aes = EVP_CIPHER_CTX_new();
  if (aes == NULL) return NULL;
  /* The cipher is chosen once; each page then only sets key and IV, which
   * reuses the context without allocating. */
  if (!EVP_CipherInit_ex(aes, EVP_aes_128_cbc(), NULL, NULL, NULL, 1)) {
    EVP_CIPHER_CTX_free(aes);
    return NULL;
  }
  EVP_CIPHER_CTX_set_padding(aes, 0);
  return aes;
}

static int RunCbc(EVP_CIPHER_CTX *aes, const unsigned char page_key[16], const unsigned char iv[16],
                  int encrypt, unsigned char *data, int size) {
  int written = 0;
  if (aes == NULL || size <= 0 || size % PAGE_CODEC_BLOCK_SIZE != 0) return 0;
  if (!EVP_CipherInit_ex(aes, NULL, NULL, page_key, iv, encrypt)) return 0;
  /* Whole blocks only and padding off: Update does all the work in place
   * and the (empty) final step is not needed. */
  return EVP_CipherUpdate(aes, data, &written, data, size) && written == size;
}

static int CryptPage(EVP_CIPHER_CTX *aes, const unsigned char key[16], unsigned int page_number,
                     int encrypt, unsigned char *data, int size) {
  unsigned char page_key[16];
  unsigned char iv[16];
  PageCodecPageKey(key, page_number, page_key);
  PageCodecPageIv(page_number, iv);
  return RunCbc(aes, page_key, iv, encrypt, data, size);
}

int PageCodecEncryptPage(EVP_CIPHER_CTX *aes, const unsigned char key[PAGE_CODEC_KEY_SIZE],
                         unsigned int page_number, unsigned char *data, int size) {
  return CryptPage(aes, key, page_number, 1, data, size);
}

int PageCodecDecryptPage(EVP_CIPHER_CTX *aes, const unsigned char key[PAGE_CODEC_KEY_SIZE],
                         unsigned int page_number, unsigned char *data, int size) {
  return CryptPage(aes, key, page_number, 0, data, size);
}

int PageCodecDecryptBlocks(EVP_CIPHER_CTX *aes, const unsigned char key[PAGE_CODEC_KEY_SIZE],
                           unsigned int page_number, const unsigned char *previous_block,
                           unsigned char *data, int size) {
  unsigned char page_key[16];
  unsigned char iv[16];
  PageCodecPageKey(key, page_number, page_key);
  if (previous_block != NULL) {
    memcpy(iv, previous_block, sizeof(iv));
  } else {
    PageCodecPageIv(page_number, iv);
  }
  return RunCbc(aes, page_key, iv, 0, data, size);
}
