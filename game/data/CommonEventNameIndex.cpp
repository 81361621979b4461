/*
 * Walks the list upwards and assigns by name, so a later duplicate overwrites an earlier one.
 */
#include "CommonEventNameIndex.h"

#include "CommonEvent.h"

void RebuildCommonEventNameIndex() {
  CommonEventNameIndex.clear();
  for (size_t i = 0; i < CommonEventList.size(); ++i)
    if (!CommonEventList[i].name.empty()) CommonEventNameIndex[CommonEventList[i].name] = static_cast<int32_t>(i);
}
