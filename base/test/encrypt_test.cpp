/*
 * Checks one cipher object that is switched between block ciphers, RC4, digests and a pass-through
 * method by numeric code. A call to SetMethod selects the algorithm, a key is set where one is
 * needed, and Encrypt or Decrypt then works with the current method. Keys and the RC4 stream
 * position are state kept between calls, so several tests depend on their exact order. The last
 * test covers the helper that fits a key to a cipher's length.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "base/encrypt/encrypt.h"
#include "base/encrypt/encrypt_impl.h"
#include "base/util/string_util.h"

namespace {

using vbase::BinaryToHexString;

TEST(Encrypt, BlockCiphersRoundTripWithFullPadding) {
  struct Case {
    int code;
    size_t block;
  } const cases[] = {{vbase::kEncryptRc2Ecb, 8},     {vbase::kEncryptCast5Ecb, 8},
                     {vbase::kEncryptAes128Ecb, 16}, {vbase::kEncryptAes192Ecb, 16},
                     {vbase::kEncryptAes256Ecb, 16}, {vbase::kEncryptDesEcb, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    vbase::Encrypt_Impl encrypt;
    ASSERT_TRUE(encrypt.SetMethod(c.code));
    // Setting the encryption key is enough for Decrypt as well; no separate decryption key is
    // given here.
    ASSERT_TRUE(encrypt.SetEncryptKey("0123456789abcdef0123456789abcdef"));
    for (size_t size : {size_t(0), c.block, size_t(300), size_t(1000)}) {
      const std::string plain(size, 'p');
      std::string cipher, back;
      ASSERT_TRUE(encrypt.Encrypt(plain, cipher));
      // Padding is added even when the text already fills its blocks. With 16-byte blocks, 0 bytes
      // become 16, 16 become 32, and 300 become (18 + 1) * 16 = 304.
      EXPECT_EQ((size / c.block + 1) * c.block, cipher.size());
      ASSERT_TRUE(encrypt.Decrypt(cipher, back));
      EXPECT_EQ(plain, back);
    }
  }
}

TEST(Encrypt, WrongAesKeyFailsThePaddingCheck) {
  vbase::Encrypt_Impl encrypt;
  ASSERT_TRUE(encrypt.SetMethod(vbase::kEncryptAes128Ecb));
  encrypt.SetEncryptKey("right key of 32 characters......");
  std::string data = "saved password";
  ASSERT_TRUE(encrypt.Encrypt(data));
  // Replaces only the decryption key, after the text was encrypted. The 14 characters and their 2
  // padding bytes form one block, and the wrong key turns those padding bytes into an invalid
  // pattern. A wrong key can yield valid padding by chance, so other keys or texts here may not
  // fail.
  encrypt.SetDecryptKey("wrong key of 32 characters......");
  std::string out;
  EXPECT_FALSE(encrypt.Decrypt(data, out));
}

TEST(Encrypt, BlockCiphersRefuseToRunBeforeAKeyIsSet) {
  for (int code : {vbase::kEncryptRc2Ecb, vbase::kEncryptCast5Ecb, vbase::kEncryptAes128Ecb,
                   vbase::kEncryptAes192Ecb, vbase::kEncryptAes256Ecb, vbase::kEncryptDesEcb}) {
    SCOPED_TRACE(code);
    vbase::Encrypt_Impl encrypt;
    ASSERT_TRUE(encrypt.SetMethod(code));
    std::string cipher;
    EXPECT_FALSE(encrypt.Encrypt("saved password", cipher));
    std::string plain;
    // 32 bytes are a whole number of both 8-byte and 16-byte blocks, so the refusal comes from the
    // missing key and not from the length.
    EXPECT_FALSE(encrypt.Decrypt(std::string(32, 'c'), plain));
    // An empty key is a key: it becomes its digest.
    ASSERT_TRUE(encrypt.SetEncryptKey(""));
    EXPECT_TRUE(encrypt.Encrypt("saved password", cipher));
  }
}

TEST(Encrypt, Rc4KeyStreamContinuesUntilTheKeyIsSetAgain) {
  vbase::Encrypt_Impl encrypt;
  ASSERT_TRUE(encrypt.SetMethod(vbase::kEncryptRc4));
  std::string first, second, again;
  EXPECT_FALSE(encrypt.Encrypt("text", first)) << "no key set yet";
  ASSERT_TRUE(encrypt.SetEncryptKey("stream key"));
  ASSERT_TRUE(encrypt.Encrypt("same text", first));
  ASSERT_TRUE(encrypt.Encrypt("same text", second));
  // A stream cipher adds no padding: nine characters give nine bytes.
  EXPECT_EQ(9u, first.size());
  // The second call used key stream bytes 9 to 17, so equal text gave different output.
  EXPECT_NE(first, second);
  ASSERT_TRUE(encrypt.SetEncryptKey("stream key"));
  ASSERT_TRUE(encrypt.Encrypt("same text", again));
  EXPECT_EQ(first, again);
  // Setting the key starts the decryption stream at its beginning, which matches first but would
  // not match second.
  ASSERT_TRUE(encrypt.SetDecryptKey("stream key"));
  std::string plain;
  ASSERT_TRUE(encrypt.Decrypt(first, plain));
  EXPECT_EQ("same text", plain);
}

TEST(Encrypt, DigestsGiveTheStandardRawBytes) {
  struct Case {
    int code;
    const char* hex_of_abc;  // null: the digest is gone from OpenSSL 3
  } const cases[] = {
      {vbase::kHashMd2, "da853b0d3f88d99b30283a69e6ded6bb"},
      {vbase::kHashMd4, "a448017aaf21d8525fc10ae87aa6729d"},
      {vbase::kHashMd5, "900150983cd24fb0d6963f7d28e17f72"},
      {vbase::kHashSha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {vbase::kHashSha0, nullptr},
      {vbase::kHashDss, nullptr},
      {vbase::kHashDss1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    vbase::Encrypt_Impl encrypt;
    ASSERT_TRUE(encrypt.SetMethod(c.code));
    std::string digest;
    if (c.hex_of_abc == nullptr) {
      // Selecting a digest that the library lacks succeeds; the failure comes only when it is
      // used.
      EXPECT_FALSE(encrypt.Encrypt("abc", digest));
      continue;
    }
    ASSERT_TRUE(encrypt.Encrypt("abc", digest));
    EXPECT_EQ(c.hex_of_abc, BinaryToHexString(digest));
    std::string out;
    // A digest cannot be reversed, so Decrypt reports failure for these methods.
    EXPECT_FALSE(encrypt.Decrypt(digest, out));
  }
}

TEST(Encrypt, MethodSelectionAndRegistry) {
  vbase::Encrypt_Impl encrypt;
  EXPECT_FALSE(encrypt.SetMethod(2));
  EXPECT_FALSE(encrypt.SetMethod(300));
  // A refused code leaves the type at 0, meaning that no method is selected, and encryption then
  // fails.
  EXPECT_EQ(0, encrypt.GetMethodType());
  std::string out;
  EXPECT_FALSE(encrypt.Encrypt("x", out));

  // A method keeps its key while another one is current.
  ASSERT_TRUE(encrypt.SetMethod(vbase::kEncryptAes128Ecb));
  encrypt.SetEncryptKey("first key");
  std::string with_first_key;
  encrypt.Encrypt("data", with_first_key);
  ASSERT_TRUE(encrypt.SetMethod(vbase::kHashMd5));
  ASSERT_TRUE(encrypt.SetMethod(vbase::kEncryptAes128Ecb));
  std::string again;
  encrypt.Encrypt("data", again);
  // ECB has no random part, so equal output shows that the same key was used.
  EXPECT_EQ(with_first_key, again);

  std::list<int> codes;
  encrypt.GetMethods(codes);
  // Methods are registered when first selected. Choosing AES twice gives one entry, and the list
  // holds 14 for AES-128 and 102 for MD5.
  EXPECT_EQ((std::list<int>{14, 102}), codes);
  EXPECT_TRUE(encrypt.RemoveMethod(14));
  EXPECT_EQ(14, encrypt.GetMethodType()) << "the current method stays current";
  codes.clear();
  encrypt.GetMethods(codes);
  EXPECT_EQ((std::list<int>{102}), codes);
  EXPECT_FALSE(encrypt.AddMethod(nullptr));

  ASSERT_TRUE(encrypt.SetMethod(vbase::kEncryptDummy));
  std::string same = "unchanged";
  EXPECT_TRUE(encrypt.Encrypt(same));
  EXPECT_EQ("unchanged", same);
}

TEST(Encrypt, CreatedKeysAreSixteenRandomBytes) {
  vbase::Encrypt_Impl encrypt;
  ASSERT_TRUE(encrypt.SetMethod(vbase::kEncryptAes128Ecb));
  std::string a1, a2, b1, b2;
  ASSERT_TRUE(encrypt.CreateKey(a1, a2));
  ASSERT_TRUE(encrypt.CreateKey(b1, b2));
  EXPECT_EQ(16u, a1.size());
  // Both outputs receive the same key, as the cipher is symmetric.
  EXPECT_EQ(a1, a2);
  EXPECT_NE(a1, b1);
}

TEST(EncryptKeys, NormalizeKeyFitsEveryCipher) {
  std::string md5_of_ten;
  ASSERT_TRUE(vbase::ComputeMd5("0123456789", 10, md5_of_ten));
  const std::string sixteen = "0123456789abcdef";
  // The cases show the rules in turn: 10 characters become their 16-byte MD5, 16 characters are
  // spelled out as 32 hexadecimal digits or cut to 24 of them, and a 32-character key is cut to
  // 16. Twelve characters for an 8-byte key are still digested first and then cut, although they
  // would be long enough.
  struct Case {
    size_t key_length;
    std::string key;
    std::string expected;
  } const cases[] = {
      {16, "0123456789", md5_of_ten},
      {32, sixteen, BinaryToHexString(sixteen)},
      {24, sixteen, BinaryToHexString(sixteen).substr(0, 24)},
      {8, "0123456789ab", [] {
         std::string d;
         vbase::ComputeMd5("0123456789ab", 12, d);
         return d.substr(0, 8);
       }()},
      {16, std::string(32, 'k'), std::string(16, 'k')},
  };
  for (const Case& c : cases) {
    std::string key = c.key;
    vbase::NormalizeKey(c.key_length, key);
    // Compared in hexadecimal so that a failure prints readable text for raw digest bytes.
    EXPECT_EQ(BinaryToHexString(c.expected), BinaryToHexString(key)) << c.key_length << " " << c.key;
  }
}

}  // namespace
