// The FE model file of writefem and readfem: two unformatted sequential
// records, the 40 bytes of counts of the FE control record, then a 16-bit
// word and the 25088-byte FE model block; and the checks a file must pass
// before its model replaces the one in memory.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fem/fe_model.h"

namespace velor {

struct Session;

namespace femfile {

constexpr int kCountsBytes = 40;
constexpr int kWordBytes = 2;
constexpr int kRecord2Bytes = kWordBytes + blk::kBlockBytes;
static_assert(kCountsBytes == 20 * 2);
static_assert(kRecord2Bytes == 25090);

// Offsets in record 1 (16-bit counts) of the fields the file checks.
namespace cnt {
constexpr int kElem = 0, kNode = 1, kMat = 2, kGeo = 3, kBc = 4, kLoad = 5, kNodalSys = 6, kTie = 7;
constexpr int kSpring = 8, kMass = 9, kSpare10 = 10, kElemLoad = 11, kSet = 12, kUser = 13;
constexpr int kSetNode = 14, kMfem = 15, kNfem = 16, kSpace = 17, kPlotGroups = 18, kModelMatrix = 19;
}  // namespace cnt

// The most equations a model file may record: seven DOFs at each of 64
// nodes (setdof itself numbers at most kMaxEquations of them).
constexpr int kMaxFileEquations = 7 * blk::kMaxEntries;
constexpr int kMaxPlotGroups = 64;

// What each count gives the assembled matrices, as the tables' Feeds: the
// counts of the tables the matrices read and the computational space; the
// mass count for a mass matrix.
constexpr std::array<blk::Feeds, 20> kCountFeeds = [] {
  using blk::Feeds;
  std::array<Feeds, 20> f{};
  f.fill(Feeds::kNothing);
  for (int k : {cnt::kElem, cnt::kNode, cnt::kMat, cnt::kGeo, cnt::kNodalSys, cnt::kTie, cnt::kSpring, cnt::kSet,
                cnt::kUser, cnt::kSetNode, cnt::kSpace})
    f[static_cast<size_t>(k)] = Feeds::kMatrices;
  f[cnt::kMass] = Feeds::kMasses;
  return f;
}();

struct ModelImage {
  std::array<int16_t, kCountFeeds.size()> counts{};
  int16_t word = 0;
  std::vector<unsigned char> block = std::vector<unsigned char>(blk::kBlockBytes, 0);
};

// The file contents of a model.
std::string encode(const ModelImage& image);

// Reads a model file: framing, record lengths and every check of validate().
// False (with the reason, image unchanged) when the file is not such a model.
bool decode(std::string_view file, ModelImage& image, std::string* why);

// Checks that the counts fit their tables and that every internal index in
// use points to an entry within its count, so that the model commands can
// trust the tables.  The FE model matrix number (a directory number of the
// writing run) is not checked: readfem keeps the run's own.
bool validate(const ModelImage& image, std::string* why);

// The model as it stands: the counts, the word and the block (from slot 3
// when it holds the block, else from the library records).  0 done; 1 no
// model exists (nothing raised); 2 the library read failed.
int currentModel(Session& s, ModelImage& image);

// Makes the image the session's model: the counts (keeping the run's own FE
// model matrix number), the word and the block, stored as the FE model
// matrix and parked so that the next finite-element command opens it with
// its lookup maps rebuilt.  The equations must be numbered again.  0 done;
// 1 an error was raised and the model in memory is as before.
int installModel(Session& s, const ModelImage& image);

}  // namespace femfile
}  // namespace velor
