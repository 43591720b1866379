#pragma once
// The teacher's report as a terminal table (Hangul counted as two columns) or as JSON.

#include <string>
#include <vector>

#include "server/school_db.h"

namespace MbServer {

std::string FormatReportTable(const std::vector<StudentReport>& rows);
std::string FormatReportJson(const std::vector<StudentReport>& rows);

} // namespace MbServer
