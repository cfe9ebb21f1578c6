// Self-registration: the class, its programmatic id, the interface and the
// type library. All users and the current user alone are one routine that
// differs only in the classes root and in how the type library is entered.
#include <string>
#include <vector>

#include "Tolvek_h.h"
#include "automation/automation.h"

// Missing from some mingw-w64 headers; oleaut32 exports both.
extern "C" {
// Writes and removes the registry entries through which COM finds this DLL. The exported functions
// at the end pick a scope and call Register or UnregisterChecked, which turn an allocation failure
// into a status code. Registering writes the table from RegistryValues one value at a time under
// the scope's classes root and enters the type library last; a failed status there runs
// Unregister. Both directions build their key names with the same helpers, so what one writes the
// other finds.
WINOLEAUTAPI RegisterTypeLibForUser(ITypeLib* library, OLECHAR* path, OLECHAR* help_directory);
WINOLEAUTAPI UnRegisterTypeLibForUser(REFGUID library, WORD major, WORD minor, LCID locale,
                                      SYSKIND kind);
}

namespace tolvek::automation {
namespace {

enum class Scope { kAllUsers, kCurrentUser };

// A wstring rather than an array, since longer keys are built from it with + and Unregister lists
// it beside other wstrings.
const std::wstring kProgId = L"Tolvek.TolvekRavix";
constexpr wchar_t kClassName[] = L"TolvekRavix";
constexpr wchar_t kInterfaceName[] = L"_TolvekRavix";
// Written for the class and for the interface's type library link. The marshaler looks the library
// up by its id and this version, so it has to change together with the library's own version.
constexpr wchar_t kLibraryVersion[] = L"1.1";
// The automation marshaler (PSOAInterface) carries calls between apartments
// from the type library alone, so the DLL needs no proxy code of its own.
constexpr wchar_t kAutomationMarshaler[] = L"{00020424-0000-0000-C000-000000000046}";

class RegistryKey {
 public:
  RegistryKey() noexcept = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }

  // Call at most once per object: a second call would overwrite key_ without closing the first
  // handle. An existing key is opened rather than refused, so registering again just rewrites the
  // values.
  LSTATUS Create(HKEY parent, const std::wstring& path) noexcept {
    return RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                           &key_, nullptr);
  }

  HKEY Get() const noexcept { return key_; }

 private:
  HKEY key_ = nullptr;
};

std::wstring GuidText(REFGUID guid) {
  // 32 hex digits, 4 hyphens and 2 braces make 38 characters; the 39th is the terminator.
  wchar_t text[39] = {};
  StringFromGUID2(guid, text, 39);
  return text;
}

struct Value {
  std::wstring key;
  const wchar_t* name;  // nullptr: the key's default value
  std::wstring text;
};

std::wstring ClassKey() { return L"CLSID\\" + GuidText(CLSID_TolvekRavix); }
std::wstring InterfaceKey() { return L"Interface\\" + GuidText(IID__TolvekRavix); }

// Each entry lies under the class key, the programmatic id or the interface key, the three trees
// Unregister deletes; an entry added elsewhere would outlive unregistering.
std::vector<Value> RegistryValues(const std::wstring& module_path) {
  const std::wstring clsid = ClassKey();
  const std::wstring interface_key = InterfaceKey();
  const std::wstring libid = GuidText(LIBID_Tolvek);
  return {
      {clsid, nullptr, kClassName},
      {clsid + L"\\InprocServer32", nullptr, module_path},
      {clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
      {clsid + L"\\ProgID", nullptr, kProgId},
      {clsid + L"\\TypeLib", nullptr, libid},
      {clsid + L"\\Version", nullptr, kLibraryVersion},
      {kProgId, nullptr, kClassName},
      {kProgId + L"\\CLSID", nullptr, GuidText(CLSID_TolvekRavix)},
      {interface_key, nullptr, kInterfaceName},
      {interface_key + L"\\ProxyStubClsid32", nullptr, kAutomationMarshaler},
      {interface_key + L"\\TypeLib", nullptr, libid},
      {interface_key + L"\\TypeLib", L"Version", kLibraryVersion},
  };
}

HRESULT WriteValue(HKEY root, const Value& value) {
  RegistryKey key;
  if (const LSTATUS created = key.Create(root, value.key); created != ERROR_SUCCESS) {
    return HRESULT_FROM_WIN32(created);
  }
  // The size is in bytes and includes the terminator: "1.1" gives (3 + 1) * 2 = 8.
  const auto size = static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t));
  const LSTATUS set = RegSetValueExW(key.Get(), value.name, 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(value.text.c_str()), size);
  return HRESULT_FROM_WIN32(set);
}

HRESULT OpenClassesRoot(Scope scope, RegistryKey& root) {
  const HKEY hive = scope == Scope::kAllUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  return HRESULT_FROM_WIN32(root.Create(hive, L"Software\\Classes"));
}

// Takes the path by value because the per-user function wants a writable buffer.
HRESULT RegisterTypeLibrary(Scope scope, ITypeLib* library, std::wstring path) {
  return scope == Scope::kAllUsers ? RegisterTypeLib(library, path.data(), nullptr)
                                   : RegisterTypeLibForUser(library, path.data(), nullptr);
}

HRESULT UnregisterTypeLibrary(Scope scope) {
  ComPtr<ITypeLib> library;
  if (const HRESULT loaded = LoadOwnTypeLib(library); FAILED(loaded)) return loaded;
  TLIBATTR* attributes = nullptr;
  if (const HRESULT read = library->GetLibAttr(&attributes); FAILED(read)) return read;
  // Copied because ReleaseTLibAttr frees the structure while the calls below still need its
  // fields.
  const TLIBATTR copy = *attributes;
  library->ReleaseTLibAttr(attributes);
  const HRESULT removed =
      scope == Scope::kAllUsers
          ? UnRegisterTypeLib(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid,
                              copy.syskind)
          : UnRegisterTypeLibForUser(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid,
                                     copy.syskind);
  // Not registered is what unregistering wants.
  return removed == TYPE_E_REGISTRYACCESS ? S_OK : removed;
}

HRESULT Unregister(Scope scope) {
  RegistryKey root;
  if (const HRESULT opened = OpenClassesRoot(scope, root); FAILED(opened)) return opened;
  // A failure here does not stop the key deletion below; it is kept and returned at the end.
  HRESULT result = UnregisterTypeLibrary(scope);
  for (const std::wstring& key : {ClassKey(), kProgId, InterfaceKey()}) {
    const LSTATUS deleted = RegDeleteTreeW(root.Get(), key.c_str());
    // A missing key counts as removed, so unregistering twice or after a partial registration is
    // no error. Only the first failure is kept, and the loop still tries the remaining keys.
    if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND && SUCCEEDED(result)) {
      result = HRESULT_FROM_WIN32(deleted);
    }
  }
  return result;
}

// Stops at the first failure and leaves in place what is already written; Register does the
// cleanup.
HRESULT RegisterAll(Scope scope) {
  const std::wstring path = ModulePath();
  if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
  ComPtr<ITypeLib> library;
  if (const HRESULT loaded = LoadOwnTypeLib(library); FAILED(loaded)) return loaded;
  RegistryKey root;
  if (const HRESULT opened = OpenClassesRoot(scope, root); FAILED(opened)) return opened;
  for (const Value& value : RegistryValues(path)) {
    if (const HRESULT written = WriteValue(root.Get(), value); FAILED(written)) return written;
  }
  return RegisterTypeLibrary(scope, library.Get(), path);
}

HRESULT Register(Scope scope) noexcept {
  try {
    const HRESULT result = RegisterAll(scope);
    if (FAILED(result)) Unregister(scope);  // leave no half registration behind
    return result;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT UnregisterChecked(Scope scope) noexcept {
  try {
    return Unregister(scope);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace
}  // namespace tolvek::automation

using tolvek::automation::Scope;

STDAPI DllRegisterServer() { return tolvek::automation::Register(Scope::kAllUsers); }

STDAPI DllUnregisterServer() { return tolvek::automation::UnregisterChecked(Scope::kAllUsers); }

// regsvr32 /n /i:user registers for the current user alone, without
// administrator rights; /u /n /i:user removes that registration again.
STDAPI DllInstall(BOOL install, LPCWSTR command_line) {
  Scope scope = Scope::kAllUsers;
  // No text means all users, "user" matches in any letter case, and other text is refused before
  // the registry is touched.
  if (command_line && *command_line) {
    if (_wcsicmp(command_line, L"user") != 0) return E_INVALIDARG;
    scope = Scope::kCurrentUser;
  }
  return install ? tolvek::automation::Register(scope)
                 : tolvek::automation::UnregisterChecked(scope);
}
