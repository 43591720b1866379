#pragma once
// The game's plain network data records: the child's record (grade, names, score, block counts,
// furniture made) and the shapes of a house, a placed piece of furniture and a furniture
// blueprint. Records are shared by reference and changed in place; none is sent to the server
// or stored on the device.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/describe/enum.hpp>

namespace Kavo::Mossbrick {

// The four block kinds; Block0..Block3 index the block counts.
enum class eBlockType : int { Block0 = 0, Block1 = 1, Block2 = 2, Block3 = 3, Max = 4, None = 5 };
BOOST_DESCRIBE_ENUM(eBlockType, Block0, Block1, Block2, Block3, Max, None)

// True for Block0..Block3, the kinds that have a count.
constexpr bool IsCountedBlock(eBlockType type) {
  return static_cast<int>(type) >= 0 && static_cast<int>(type) < static_cast<int>(eBlockType::Max);
}

// The four block counts, indexed by Block0..Block3 (or 0-3). An index outside them is refused:
// it logs a warning and reaches a scratch value that is reset to 0, never memory past the four.
class MbBlockCounts {
 public:
  MbBlockCounts(int block0 = 0, int block1 = 0, int block2 = 0, int block3 = 0) : _counts{block0, block1, block2, block3} {}
  int& operator[](int index);
  int operator[](int index) const;
  int& operator[](eBlockType type) { return (*this)[static_cast<int>(type)]; }
  int operator[](eBlockType type) const { return (*this)[static_cast<int>(type)]; }
  static constexpr std::size_t size() { return 4; }
  int* begin() { return _counts.data(); }
  int* end() { return _counts.data() + 4; }
  const int* begin() const { return _counts.data(); }
  const int* end() const { return _counts.data() + 4; }
  bool operator==(const MbBlockCounts&) const = default;

 private:
  std::array<int, 4> _counts;
  int _scratch = 0;
};

class BinaryReader;
class BinaryWriter;

class KNetData {
 public:
  virtual ~KNetData() = default;
  virtual std::int64_t Guid() const { return _guid; }
  virtual void SetGuid(std::int64_t guid) { _guid = guid; }
  // A shallow copy of the whole record.
  virtual std::shared_ptr<KNetData> Clone() const = 0;
  // Binary forms are not used by this game; the records read and write nothing.
  virtual void Read(BinaryReader&) {}
  virtual void Write(BinaryWriter&) const {}

 protected:
  KNetData() = default;
  KNetData(const KNetData&) = default;
  KNetData& operator=(const KNetData&) = default;

 private:
  std::int64_t _guid = 0;
};

class MbNetData : public KNetData {
 protected:
  MbNetData() = default;
};

// The child's record for the run of the application.
class MbNetData_User : public MbNetData {
 public:
  std::string UserID;
  std::string Password;
  std::string SchoolID;  // the school's name as displayed
  std::string Name;
  std::string SchoolTeacher;
  int SchoolClass = 0;  // school grade, also the quiz grade (3-6)
  int SchoolIndex = 0;  // number in the class
  int CumulativeScore = 0;
  int MaxLevel = 0;
  MbBlockCounts BlockCounts{20, 50, 15, 15};
  std::vector<std::string> Furnitures;

  // Carried for the record's shape; the game reads MbNetDataCenter::SelectStage instead.
  virtual int SelectStage() const { return _selectStage; }
  virtual void SetSelectStage(int stage) { _selectStage = stage; }

  // "{0}학년" with SchoolClass, "{0}번" with SchoolIndex.
  std::string GetSchoolClass() const;
  std::string GetSchoolIndex() const;
  // Adds to the cumulative score (no clamping) and returns the new total.
  int AddScore(int resultScore);
  // The count of Block0..Block3. Any other kind is refused: a warning and 0.
  int GetBlockCount(eBlockType type) const { return BlockCounts[type]; }
  // stage x 1000 + SchoolClass x 10000: the first question id of that stage.
  int GetQuziIndex(int stage) const;

  std::shared_ptr<KNetData> Clone() const override { return std::make_shared<MbNetData_User>(*this); }

 private:
  int _selectStage = 0;
};

class MbNetData_FurnitureBlueprint : public MbNetData {
 public:
  MbBlockCounts BlockCounts{0, 0, 0, 0};
  std::shared_ptr<KNetData> Clone() const override { return std::make_shared<MbNetData_FurnitureBlueprint>(*this); }
};

class KNetData_Furniture : public KNetData {
 public:
  std::int64_t FurnitureID = 0;
  std::int64_t HouseID = 0;
  std::string AssetName;
  float PositionX = 0, PositionY = 0, PositionZ = 0;
  float RotationY = 0;  // the turn about the vertical axis
  std::shared_ptr<KNetData> Clone() const override { return std::make_shared<KNetData_Furniture>(*this); }
};

class KNetData_House : public KNetData {
 public:
  std::int64_t HouseID = 0;
  std::string Name;
  std::int64_t OwnerUserID = 0;
  std::vector<KNetData_Furniture> Furnitures;
  std::shared_ptr<KNetData> Clone() const override { return std::make_shared<KNetData_House>(*this); }
};

}  // namespace Kavo::Mossbrick
