// A client that has never seen TolvekRavix registered: its application
// manifest names the Tolvek assembly, whose manifest beside Tolvek.dll in the
// program's folder declares the class. Exits 0 when the object is created by
// name and by id and answers through its interface; prints why otherwise.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string_view>

#include "Tolvek_h.h"

namespace {

int Fail(const char* what, HRESULT status) {
  std::printf("%s: 0x%08lX\n", what, static_cast<unsigned long>(status));
  return 1;
}

bool Registered() {
  HKEY key = nullptr;
  const LSTATUS found = RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Tolvek.TolvekRavix", 0, KEY_READ, &key);
  if (found == ERROR_SUCCESS) RegCloseKey(key);
  return found == ERROR_SUCCESS;
}

std::wstring_view Description() {
  static wchar_t text[64];
  text[0] = 0;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK) {
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description)) && description) {
      std::wcsncpy(text, description, 63);
      SysFreeString(description);
    }
    info->Release();
  }
  return text;
}

int Check(_TolvekRavix& ravix) {
  BSTR version = nullptr;
  HRESULT status = ravix.get_Version(&version);
  if (FAILED(status)) return Fail("Version", status);
  const bool right_version = std::wstring_view(version) == L"1.0.5";
  SysFreeString(version);
  if (!right_version) return Fail("Version is not 1.0.5", S_OK);

  status = ravix.SetMotors(0);
  if (status != static_cast<HRESULT>(0x800A7532) || Description() != L"Kein Open") {
    return Fail("SetMotors on a closed controller did not fail with 30002 \"Kein Open\"", status);
  }
  return 0;
}

}  // namespace

// Creates the class from `clsid` and checks that it answers.
int CreateAndCheck(const char* how, REFCLSID clsid) {
  _TolvekRavix* ravix = nullptr;
  const HRESULT status = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__TolvekRavix,
                                          reinterpret_cast<void**>(&ravix));
  if (FAILED(status)) {
    std::printf("CoCreateInstance %s: 0x%08lX\n", how, static_cast<unsigned long>(status));
    return 1;
  }
  const int result = Check(*ravix);
  ravix->Release();
  return result;
}

int main() {
  if (Registered()) {
    std::printf("Tolvek.TolvekRavix is registered in this prefix: not a test of use without it\n");
    return 1;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int result = CreateAndCheck("by class id", CLSID_TolvekRavix);

  // By name, as CreateObject does. Wine answers the name from the manifest
  // with an alias id of its own for the class rather than the class id, and
  // creates the class from either; so both are created, not compared.
  CLSID by_name{};
  const HRESULT status = CLSIDFromProgID(L"Tolvek.TolvekRavix", &by_name);
  if (FAILED(status)) {
    result = Fail("CLSIDFromProgID(Tolvek.TolvekRavix)", status);
  } else if (CreateAndCheck("by name", by_name) != 0) {
    result = 1;
  }
  // The type library by its id, as early-bound clients and the automation
  // marshaler look it up: from the manifest's typelib entry.
  ITypeLib* library = nullptr;
  const HRESULT loaded = LoadRegTypeLib(LIBID_Tolvek, 1, 1, 0, &library);
  if (FAILED(loaded)) {
    result = Fail("LoadRegTypeLib(LIBID_Tolvek, 1.1)", loaded);
  } else {
    library->Release();
  }
  CoUninitialize();
  if (result == 0) std::printf("created by id and by name, type library found, without registration\n");
  return result;
}
