// A test's change to a door's records: the records read, edited, and given
// back whole, as a set-up without DoorStart gives them.
#pragma once

#include "door/io/door.h"

namespace varn::test {

template <class Edit>
void EditDoorRecords(Door& door, Edit edit) {
  DoorRecords records = door.records();
  edit(records);
  door.UseRecords(records);
}

}  // namespace varn::test
