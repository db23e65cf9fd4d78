/*
 * Computes SHA-256 over data that arrives in pieces of any size. The constructor picks one of two
 * block functions with the same signature and result, one in plain C++ and one using the CPU's SHA
 * instructions. Update passes whole 64-byte blocks to it and keeps the remainder in pending_;
 * Finish pads that remainder, writes the digest and resets the object for a new message. Between
 * calls pending_size_ stays below 64.
 */
#include "sha256.h"

#include <cpuid.h>
#include <immintrin.h>

#include <cstring>

namespace install {
namespace {

// Both block functions read this table. The alignment is required by the aligned load in
// HardwareBlocks, which takes four constants at a time.
alignas(16) constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

constexpr uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must be 1 to 31: a shift by 32 is undefined.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// The casts come before the shifts because a byte would otherwise be promoted to a signed int, and
// 0x80 << 24 does not fit one.
inline uint32_t LoadBigEndian(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void PortableBlocks(uint32_t (&state)[8], const unsigned char* data, size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = LoadBigEndian(data + 4 * i);
    // The 16 message words grow to 64, each made from words 16, 15, 7 and 2 places back, so they
    // must be filled in ascending order.
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
      // The new values of e and a both need the old registers, so t1 and t2 are computed before
      // anything is shifted along.
      const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                          kRound[i] + w[i];
      const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

// The SHA extensions keep the state as ABEF and CDGH and take the message four
// words at a time; each step below is four rounds, and the message schedule
// for four steps ahead is built alongside.
// 32-bit Windows keeps its stacks 4-byte aligned; the spilled vectors need 16.
__attribute__((target("sha,sse4.1,ssse3"), force_align_arg_pointer)) void HardwareBlocks(
    uint32_t (&state)[8], const unsigned char* data, size_t blocks) {
  // Reverses the bytes within each 32-bit word, as the message is big-endian: 61 62 63 80 loads as
  // 0x61626380.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  // Vector names list the words from the highest lane to the lowest, so loading a, b, c, d gives
  // dcba. These shuffles regroup the words into the order the round instruction takes.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;
    // A ring of the last 16 schedule words, four per vector; step & 3 picks the slot, and a new
    // vector overwrites the one from four steps before.
    __m128i w[4];
#pragma GCC unroll 16
    for (int step = 0; step < 16; ++step) {
      __m128i& current = w[step & 3];
      if (step < 4) {
        current = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * step)), byte_swap);
      }
      __m128i message = _mm_add_epi32(
          current, _mm_load_si128(reinterpret_cast<const __m128i*>(&kRound[4 * step])));
      // Each call does two rounds with the two low words of message and returns the new ABEF; the
      // old ABEF serves as the new CDGH. The variables thus swap roles here, and the second call
      // below swaps them back.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      // Completes the vector for the next step: step 3 makes words 16 to 19, step 14 makes 60 to
      // 63. The alignr picks the words seven places back, for step 3 words 9 to 12.
      if (step >= 3 && step <= 14) {
        __m128i& next = w[(step + 1) & 3];
        next = _mm_add_epi32(next, _mm_alignr_epi8(current, w[(step - 1) & 3], 4));
        next = _mm_sha256msg2_epu32(next, current);
      }
      message = _mm_shuffle_epi32(message, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
      // Begins the vector that will be completed three steps after `previous` was current. It must
      // come after the block above, which still reads `previous` unchanged.
      if (step >= 1 && step <= 12) {
        __m128i& previous = w[(step - 1) & 3];
        previous = _mm_sha256msg1_epu32(previous, current);
      }
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }

  // Undoes the regrouping, so that state_ has the same layout whichever function ran.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

}  // namespace

bool Sha256::HardwareAvailable() {
  static const bool available = [] {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    // Worked out before the second query, which overwrites c. A query returns 0 when the CPU lacks
    // that leaf, and the portable code is then used.
    const bool sse = (c & bit_SSSE3) && (c & bit_SSE4_1);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return sse && (b & bit_SHA);
  }();
  return available;
}

Sha256::Sha256(Engine engine)
    : blocks_(engine == Engine::kBest && HardwareAvailable() ? HardwareBlocks : PortableBlocks) {
  Reset();
}

void Sha256::Reset() {
  memcpy(state_, kInitialState, sizeof(state_));
  pending_size_ = 0;
  total_ = 0;
}

void Sha256::Update(const void* data, size_t size) {
  auto* bytes = static_cast<const unsigned char*>(data);
  total_ += size;
  if (pending_size_ > 0) {
    // With 10 bytes pending, an Update of 200 takes 54 to fill the block, hashes 128 directly from
    // the caller's buffer and keeps 18.
    const size_t take = size < 64 - pending_size_ ? size : 64 - pending_size_;
    memcpy(pending_ + pending_size_, bytes, take);
    pending_size_ += take;
    bytes += take;
    size -= take;
    // Needed while the block is still short: going on would set pending_size_ to the 0 bytes left
    // and lose what was gathered.
    if (pending_size_ < 64) return;
    blocks_(state_, pending_, 1);
    pending_size_ = 0;
  }
  if (size >= 64) {
    blocks_(state_, bytes, size / 64);
    bytes += size / 64 * 64;
    size %= 64;
  }
  memcpy(pending_, bytes, size);
  pending_size_ = size;
}

void Sha256::Finish(unsigned char (&digest)[kDigestSize]) {
  // Taken first, because the Update below adds the padding to total_.
  const uint64_t bits = total_ * 8;
  unsigned char tail[128] = {0x80};
  // The 0x80 byte, zeros and the 8-byte length must end on a block boundary. With 3 bytes pending,
  // pad is 53 and 3 + 53 + 8 = 64; with 60, the length no longer fits, so pad is 60 and two blocks
  // are filled. pad is never below 1, so the length cannot overwrite the 0x80.
  const size_t pad = (pending_size_ < 56 ? 56 : 120) - pending_size_;
  for (int i = 0; i < 8; ++i) tail[pad + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  Update(tail, pad + 8);
  for (int i = 0; i < 8; ++i) {
    digest[4 * i] = static_cast<unsigned char>(state_[i] >> 24);
    digest[4 * i + 1] = static_cast<unsigned char>(state_[i] >> 16);
    digest[4 * i + 2] = static_cast<unsigned char>(state_[i] >> 8);
    digest[4 * i + 3] = static_cast<unsigned char>(state_[i]);
  }
  Reset();
}

}  // namespace install
