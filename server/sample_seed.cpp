#include "server/sample_seed.h"

#include "server/school_db.h"

namespace MbServer {

std::vector<SampleStudent> DefaultSampleStudents() {
  return {{"student1", "mossbrick1", "김하늘", 4, 1}, {"student2", "mossbrick2", "이바다", 5, 2}};
}

bool SeedSample(SchoolDb& db, const std::string& guestLogin, const std::string& guestPassword,
                const std::vector<SampleStudent>& students) {
  if (db.HasSchool()) return false;
  try {
    db.AddSchool(kSampleSchool);
  } catch (const AdminError&) {
    return false; // another process seeded it a moment ago
  }
  db.SetGuest(guestLogin, guestPassword);
  for (const SampleStudent& s : students) {
    db.AddStudent(s.login, s.password, StudentRecord{kSampleSchool, s.name, s.grade, s.number});
  }
  return true;
}

} // namespace MbServer
