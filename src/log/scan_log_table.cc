#include "log/scan_log_table.h"

namespace korvel {

ScanLogTable scan_log_table;

}  // namespace korvel
