// The globals of the DBM storage, built before every other global of the
// process and destroyed after them: first the interning table, then the
// allocator, whose one-dimension DBM is the table's first record. Unload runs
// in the reverse order.
#include "dbm/allocator.h"
#include "dbm/idbm.h"

namespace dbm {

DBMTable dbm_table KELVO_INIT_PRIORITY(KELVO_INIT_PRIORITY_DBM_TABLE);
DBMAllocator dbm_allocator KELVO_INIT_PRIORITY(KELVO_INIT_PRIORITY_DBM_ALLOCATOR);

}  // namespace dbm
