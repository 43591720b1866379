#pragma once
// A ready-to-play sample for a fresh database: one school, the guest account and two
// students, so the game runs out of the box with its embedded server.

#include <string>
#include <vector>

namespace MbServer {

class SchoolDb;

struct SampleStudent {
  std::string login;
  std::string password;
  std::string name;
  int grade = 0;
  int number = 0;
};

inline constexpr const char* kSampleSchool = "모스브릭 초등학교";

// student1 / mossbrick1 (grade 4, number 1) and student2 / mossbrick2 (grade 5, number 2).
// A deployment can pass its own list from its settings instead.
std::vector<SampleStudent> DefaultSampleStudents();

// Only when the database has no school yet: adds kSampleSchool (no closing period), the guest
// account and the students. Returns whether it seeded.
bool SeedSample(SchoolDb& db, const std::string& guestLogin, const std::string& guestPassword,
                const std::vector<SampleStudent>& students = DefaultSampleStudents());

} // namespace MbServer
