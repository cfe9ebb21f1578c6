// Creates TolvekRavix through the registry, by class id and by its
// programmatic id, and prints what came of each: the witness of the
// registration test. Exit status 0 when both creations succeeded.
#include <cstdio>

#include "tests/automation/com_client.h"

namespace {

using tolvek::testing::ComPtr;
using tolvek::testing::Text;

bool Report(const char* how, HRESULT status, _TolvekRavix* object) {
  if (FAILED(status) || !object) {
    std::printf("%s: failed 0x%08lX\n", how, static_cast<unsigned long>(status));
    return false;
  }
  BSTR version = nullptr;
  object->get_Version(&version);
  std::printf("%s: created, version %ls\n", how, Text(version).c_str());
  SysFreeString(version);
  return true;
}

}  // namespace

int main() {
  const tolvek::testing::ComApartment apartment;
  ComPtr<_TolvekRavix> by_class_id;
  const HRESULT created = CoCreateInstance(CLSID_TolvekRavix, nullptr, CLSCTX_INPROC_SERVER,
                                           IID__TolvekRavix, by_class_id.PutVoid());
  const bool class_id_ok = Report("class id", created, by_class_id.Get());

  CLSID from_name = GUID_NULL;
  HRESULT status = CLSIDFromProgID(L"Tolvek.TolvekRavix", &from_name);
  ComPtr<_TolvekRavix> by_name;
  if (SUCCEEDED(status)) {
    status = CoCreateInstance(from_name, nullptr, CLSCTX_INPROC_SERVER, IID__TolvekRavix,
                              by_name.PutVoid());
  }
  const bool name_ok = Report("name", status, by_name.Get());
  return class_id_ok && name_ok ? 0 : 1;
}
