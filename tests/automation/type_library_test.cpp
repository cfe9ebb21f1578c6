// Reads Tolvek.dll's type library and version resource back the way clients
// and installers see them: ITypeLib/ITypeInfo on the embedded resource,
// GetFileVersionInfo on the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/automation/com_client.h"

namespace tolvek::testing {
namespace {

using ::testing::ElementsAreArray;

// Checks what Tolvek.dll declares about itself, without creating an object from it. One fixture
// loads the embedded type library, and its tests turn types, members and enumerations into plain
// strings and pairs that are compared with literal tables. The other copies the version resource
// into a buffer and looks entries up in it. Descriptors handed out by the type library must go
// back to the ITypeInfo or ITypeLib they came from, so the tests copy what they need before each
// release.
class TypeLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // REGKIND_NONE loads the library without writing to the registry, so running the tests leaves
    // the machine's registration as it was.
    ASSERT_HRESULT_SUCCEEDED(LoadTypeLibEx(TolvekDllPath().c_str(), REGKIND_NONE, library_.Put()));
  }

  // Gives the type description for a name, or an empty pointer when the library has no match, so
  // callers must test the result.
  ComPtr<ITypeInfo> Find(const wchar_t* name) {
    std::wstring buffer = name;
    ComPtr<ITypeInfo> info;
    MEMBERID member = 0;
    // In and out: the number of matches wanted going in, the number found coming back.
    USHORT found = 1;
    library_->FindName(buffer.data(), 0, info.Put(), &member, &found);
    return found == 1 ? info : ComPtr<ITypeInfo>();
  }

  // Declared before library_ so that the library is released while COM is still initialised.
  ComApartment apartment_;
  ComPtr<ITypeLib> library_;
};

// With the default MEMBERID_NIL this is the name of the type itself, otherwise that of the given
// member. The text is copied so that the BSTR can be freed here.
std::wstring Name(ITypeInfo* info, MEMBERID member = MEMBERID_NIL) {
  BSTR name = nullptr;
  info->GetDocumentation(member, &name, nullptr, nullptr, nullptr);
  std::wstring text = Text(name);
  SysFreeString(name);
  return text;
}

// "rvxDigIn", "long", "VARIANT_BOOL*": a parameter type as the IDL wrote it.
std::wstring TypeName(ITypeInfo* info, const TYPEDESC& type) {
  // Works inwards through pointers: a VARIANT_BOOL* arrives as VT_PTR, the recursive call on the
  // pointed-to type returns "VARIANT_BOOL", and the star is added behind it.
  switch (type.vt) {
    case VT_PTR: return TypeName(info, *type.lptdesc) + L"*";
    case VT_I4: return L"long";
    case VT_BOOL: return L"VARIANT_BOOL";
    case VT_BSTR: return L"BSTR";
    case VT_HRESULT: return L"HRESULT";
    case VT_USERDEFINED: {
      ComPtr<ITypeInfo> referenced;
      // A type reference has meaning only to the ITypeInfo whose description contained it, which
      // is why info is passed along. A failed lookup gives "?", which then shows up as a
      // difference in the compared line.
      if (FAILED(info->GetRefTypeInfo(type.hreftype, referenced.Put()))) return L"?";
      return Name(referenced.Get());
    }
    // An unlisted type keeps its number in the text, so a mismatch tells which type turned up.
    default: return L"vt" + std::to_wstring(type.vt);
  }
}

// Spells the flags in a fixed order, whatever order the IDL used. Finish's InputNr, for example,
// becomes "[in, optional, defaultvalue(0)] ", with the trailing space that separates it from the
// type.
std::wstring ParameterFlags(const PARAMDESC& parameter) {
  std::wstring flags;
  auto add = [&](const std::wstring& flag) { flags += (flags.empty() ? L"" : L", ") + flag; };
  if (parameter.wParamFlags & PARAMFLAG_FIN) add(L"in");
  if (parameter.wParamFlags & PARAMFLAG_FOUT) add(L"out");
  if (parameter.wParamFlags & PARAMFLAG_FRETVAL) add(L"retval");
  if (parameter.wParamFlags & PARAMFLAG_FOPT) add(L"optional");
  // pparamdescex is valid only when this flag is set, so the default must not be read outside this
  // branch.
  if (parameter.wParamFlags & PARAMFLAG_FHASDEFAULT) {
    VARIANT value;
    VariantInit(&value);
    // Brings every default to a long for printing. A VARIANT_BOOL default of VARIANT_TRUE becomes
    // -1, which is why WaitForInput shows defaultvalue(-1).
    VariantChangeType(&value, &parameter.pparamdescex->varDefaultValue, 0, VT_I4);
    add(L"defaultvalue(" + std::to_wstring(V_I4(&value)) + L")");
  }
  return L"[" + flags + L"] ";
}

// One member as a line: slot, dispatch id, kind, name and parameters, so a
// table of lines states the whole interface.
std::wstring Describe(ITypeInfo* info, const FUNCDESC& function) {
  // One entry for the member's name and one for each parameter. They start null, and Text turns a
  // null BSTR into an empty string.
  std::vector<BSTR> names(static_cast<std::size_t>(function.cParams) + 1);
  UINT count = 0;
  info->GetNames(function.memid, names.data(), static_cast<UINT>(names.size()), &count);
  const wchar_t* kind = function.invkind == INVOKE_PROPERTYGET   ? L"get"
                        : function.invkind == INVOKE_PROPERTYPUT ? L"put"
                                                                 : L"method";
  wchar_t head[64];
  // oVft is a byte offset, so dividing by the pointer size gives the slot: 56 / 8 in a 64-bit
  // build and 28 / 4 in a 32-bit one are both slot 7. One expected table thus serves both builds.
  std::swprintf(head, 64, L"%d 0x%08lX %ls ", function.oVft / static_cast<int>(sizeof(void*)),
                static_cast<unsigned long>(function.memid), kind);
  std::wstring line = head + Text(names[0]) + L"(";
  for (SHORT index = 0; index < function.cParams; ++index) {
    const ELEMDESC& parameter = function.lprgelemdescParam[index];
    // GetNames answers for the first member of a dispatch id, and a property
    // write's value has no name there: NotHalt shows its parameters unnamed.
    const auto name_index = static_cast<std::size_t>(index) + 1;
    if (index > 0) line += L", ";
    line += ParameterFlags(parameter.paramdesc) + TypeName(info, parameter.tdesc);
    if (name_index < count) line += L" " + Text(names[name_index]);
  }
  // GetNames hands over ownership of the strings it returned, and only the first count entries
  // were filled.
  for (UINT index = 0; index < count; ++index) SysFreeString(names[index]);
  return line + L") -> " + TypeName(info, function.elemdescFunc.tdesc);
}

// Identity and version by which clients find the library. Its version is 1.1, a number separate
// from the 1.0.5 the object reports and from the file version.
TEST_F(TypeLibrary, LibraryAttributesAndHelpText) {
  TLIBATTR* attributes = nullptr;
  ASSERT_HRESULT_SUCCEEDED(library_->GetLibAttr(&attributes));
  EXPECT_EQ(attributes->guid, LIBID_Tolvek);
  EXPECT_EQ(attributes->lcid, 0u);
  EXPECT_EQ(attributes->wMajorVerNum, 1);
  EXPECT_EQ(attributes->wMinorVerNum, 1);
  // Each build's library describes its own pointer size.
  EXPECT_EQ(attributes->syskind, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
  library_->ReleaseTLibAttr(attributes);

  BSTR name = nullptr;
  BSTR help = nullptr;
  // Index -1 asks for the documentation of the library itself and not of one of its types.
  ASSERT_HRESULT_SUCCEEDED(library_->GetDocumentation(-1, &name, &help, nullptr, nullptr));
  EXPECT_EQ(Text(name), L"Tolvek");
  EXPECT_EQ(Text(help), L"TolvekRavix : Basisklasse f\u00fcr die Ravix");
  SysFreeString(name);
  SysFreeString(help);
}

// Compares the complete contents, so an extra type fails as surely as a missing one. The order is
// left open, since clients find types by name or GUID.
TEST_F(TypeLibrary, HoldsTheClassTheInterfaceAndSixEnumerations) {
  const std::vector<std::pair<std::wstring, TYPEKIND>> expected = {
      {L"rvxPort", TKIND_ENUM},        {L"rvxDir", TKIND_ENUM},      {L"rvxDigIn", TKIND_ENUM},
      {L"rvxDigOut", TKIND_ENUM},      {L"rvxAnalog", TKIND_ENUM},   {L"rvxMotor", TKIND_ENUM},
      {L"_TolvekRavix", TKIND_DISPATCH}, {L"TolvekRavix", TKIND_COCLASS},
  };
  std::vector<std::pair<std::wstring, TYPEKIND>> held;
  for (UINT index = 0; index < library_->GetTypeInfoCount(); ++index) {
    ComPtr<ITypeInfo> info;
    ASSERT_HRESULT_SUCCEEDED(library_->GetTypeInfo(index, info.Put()));
    // Starts at a value that is no real kind, so a lookup that stored nothing appears as a
    // mismatch in the list.
    TYPEKIND kind = TKIND_MAX;
    library_->GetTypeInfoType(index, &kind);
    held.emplace_back(Name(info.Get()), kind);
  }
  EXPECT_THAT(held, ::testing::UnorderedElementsAreArray(expected));
}

// Follows the path a client tool takes from class to interface: find the class by its id, check
// that it may be created, then resolve the single interface it implements.
TEST_F(TypeLibrary, ClassIsCreatableWithTheInterfaceAsDefault) {
  ComPtr<ITypeInfo> coclass;
  ASSERT_HRESULT_SUCCEEDED(library_->GetTypeInfoOfGuid(CLSID_TolvekRavix, coclass.Put()));
  TYPEATTR* attributes = nullptr;
  ASSERT_HRESULT_SUCCEEDED(coclass->GetTypeAttr(&attributes));
  EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FCANCREATE);
  EXPECT_EQ(attributes->cImplTypes, 1);
  coclass->ReleaseTypeAttr(attributes);

  INT flags = 0;
  ASSERT_HRESULT_SUCCEEDED(coclass->GetImplTypeFlags(0, &flags));
  // Compared for equality, so the interface must be the default and carry no further flag, such as
  // the one for an event source.
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
  HREFTYPE reference = 0;
  ASSERT_HRESULT_SUCCEEDED(coclass->GetRefTypeOfImplType(0, &reference));
  ComPtr<ITypeInfo> interface_info;
  // The reference is resolved by the coclass that issued it; another ITypeInfo could not interpret
  // the number.
  ASSERT_HRESULT_SUCCEEDED(coclass->GetRefTypeInfo(reference, interface_info.Put()));
  EXPECT_EQ(Name(interface_info.Get()), L"_TolvekRavix");
}

TEST_F(TypeLibrary, InterfaceIsDualHiddenNonExtensibleAutomation) {
  // Both halves of the dual interface: the dispatch description late-bound
  // clients read, and the vtable description it refers to.
  ComPtr<ITypeInfo> dispatch;
  ASSERT_HRESULT_SUCCEEDED(library_->GetTypeInfoOfGuid(IID__TolvekRavix, dispatch.Put()));
  HREFTYPE reference = 0;
  // Index -1 is the automation convention for getting from the dispatch half of a dual interface
  // to its vtable half.
  ASSERT_HRESULT_SUCCEEDED(dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference));
  ComPtr<ITypeInfo> vtable;
  ASSERT_HRESULT_SUCCEEDED(dispatch->GetRefTypeInfo(reference, vtable.Put()));

  const WORD common = TYPEFLAG_FDUAL | TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE |
                      TYPEFLAG_FDISPATCHABLE;
  // Holds raw pointers; dispatch and vtable above own the descriptions and outlive the list. The
  // automation flag is demanded of the vtable half only.
  const std::vector<std::pair<ITypeInfo*, std::pair<TYPEKIND, WORD>>> halves = {
      {dispatch.Get(), {TKIND_DISPATCH, common}},
      {vtable.Get(), {TKIND_INTERFACE, common | TYPEFLAG_FOLEAUTOMATION}},
  };
  for (const auto& [info, expected] : halves) {
    TYPEATTR* attributes = nullptr;
    ASSERT_HRESULT_SUCCEEDED(info->GetTypeAttr(&attributes));
    EXPECT_EQ(attributes->typekind, expected.first);
    EXPECT_EQ(attributes->guid, IID__TolvekRavix);
    // Masked first, so flags beyond the expected ones do not fail the test.
    EXPECT_EQ(attributes->wTypeFlags & expected.second, expected.second)
        << "flags 0x" << std::hex << attributes->wTypeFlags;
    info->ReleaseTypeAttr(attributes);
  }
}

// Compiled clients depend on the slot order, late-bound ones on the ids, and the two do not run in
// parallel: slot 22 has id 0x60030011, while slot 23 has 0x68030002. A change to any line of the
// table is a break for existing clients.
TEST_F(TypeLibrary, MembersInSlotOrderWithIdsParametersAndDefaults) {
  // The vtable half of the dual interface: slots 0-6 are IUnknown and IDispatch.
  ComPtr<ITypeInfo> dispatch;
  ASSERT_HRESULT_SUCCEEDED(library_->GetTypeInfoOfGuid(IID__TolvekRavix, dispatch.Put()));
  HREFTYPE reference = 0;
  ASSERT_HRESULT_SUCCEEDED(dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference));
  ComPtr<ITypeInfo> vtable;
  ASSERT_HRESULT_SUCCEEDED(dispatch->GetRefTypeInfo(reference, vtable.Put()));

  const std::vector<std::wstring> expected = {
      L"7 0x60030004 method ClearLamps() -> HRESULT",
      L"8 0x60030005 method ClearMotors() -> HRESULT",
      L"9 0x60030006 method CloseInterface() -> HRESULT",
      L"10 0x60030007 method Finish([in, optional, defaultvalue(0)] rvxDigIn InputNr, "
      L"[out, retval] VARIANT_BOOL* Result) -> HRESULT",
      L"11 0x60030008 method GetInput([in] rvxDigIn InputNr, [out, retval] VARIANT_BOOL* Result) "
      L"-> HRESULT",
      L"12 0x60030009 method GetInputs([out, retval] long* Result) -> HRESULT",
      L"13 0x6003000A method OpenInterface([in] rvxPort PortName) -> HRESULT",
      L"14 0x6003000B method Pause([in] long mSek) -> HRESULT",
      L"15 0x6003000C method Reset() -> HRESULT",
      L"16 0x6003000D method SetLamp([in] rvxDigOut LampNr, [in] rvxDir OnOff) -> HRESULT",
      L"17 0x6003000E method SetLamps([in] long DigOut) -> HRESULT",
      L"18 0x6003000F method SetMotor([in] rvxMotor MotorNr, [in] rvxDir Direction) -> HRESULT",
      L"19 0x60030010 method SetMotors([in] long MotorStatus) -> HRESULT",
      L"20 0x68030003 put NotHalt([in] VARIANT_BOOL) -> HRESULT",
      L"21 0x68030003 get NotHalt([out, retval] VARIANT_BOOL*) -> HRESULT",
      L"22 0x60030011 method WaitForInput([in] rvxDigIn InputNr, "
      L"[in, optional, defaultvalue(-1)] VARIANT_BOOL OnOff) -> HRESULT",
      L"23 0x68030002 get MotorOuts([out, retval] long* Result) -> HRESULT",
      L"24 0x68030001 get LampOuts([out, retval] long* Result) -> HRESULT",
      L"25 0x68030000 get Version([out, retval] BSTR* Result) -> HRESULT",
      L"26 0x60030014 method GetAnalog([in] rvxAnalog AnalogNr, [out, retval] long* Result) "
      L"-> HRESULT",
  };
  TYPEATTR* attributes = nullptr;
  ASSERT_HRESULT_SUCCEEDED(vtable->GetTypeAttr(&attributes));
  // Copied out because the attributes may not be touched after ReleaseTypeAttr.
  const WORD count = attributes->cFuncs;
  EXPECT_EQ(attributes->typekind, TKIND_INTERFACE);
  // The seven inherited slots plus the twenty listed make 27 pointers, 216 bytes in a 64-bit
  // build. This catches a vtable that is larger than the table says.
  EXPECT_EQ(attributes->cbSizeVft, (7 + expected.size()) * sizeof(void*));
  vtable->ReleaseTypeAttr(attributes);

  std::vector<std::wstring> members;
  for (UINT index = 0; index < count; ++index) {
    FUNCDESC* function = nullptr;
    ASSERT_HRESULT_SUCCEEDED(vtable->GetFuncDesc(index, &function));
    // Describe copies everything into a string, so the descriptor can be released right
    // afterwards.
    members.push_back(Describe(vtable.Get(), *function));
    vtable->ReleaseFuncDesc(function);
  }
  // Unlike the list of types, this comparison is sensitive to order.
  EXPECT_THAT(members, ElementsAreArray(expected));
}

// Several names share a value on purpose, such as rvxLeft, rvxLinks and rvxOn, all 1 in rvxDir.
// Name and value are therefore compared as pairs.
TEST_F(TypeLibrary, EnumerationsWithMembersAndValuesInOrder) {
  using Members = std::vector<std::pair<std::wstring, LONG>>;
  const std::vector<std::pair<const wchar_t*, Members>> expected = {
      {L"rvxPort", {{L"COM1", 1}, {L"COM2", 2}, {L"COM3", 3}, {L"COM4", 4}}},
      {L"rvxDir",
       {{L"rvxLeft", 1}, {L"rvxRight", 2}, {L"rvxLinks", 1}, {L"rvxRechts", 2},
        {L"rvxOff", 0}, {L"rvxOn", 1}, {L"rvxAus", 0}, {L"rvxEin", 1}}},
      {L"rvxDigIn",
       {{L"rvxS0", 1}, {L"rvxS1", 2}, {L"rvxS2", 3}, {L"rvxS3", 4},
        {L"rvxS4", 5}, {L"rvxS5", 6}, {L"rvxS6", 7}, {L"rvxS7", 8}}},
      {L"rvxDigOut",
       {{L"rvxL0", 1}, {L"rvxL1", 2}, {L"rvxL2", 3}, {L"rvxL3", 4},
        {L"rvxL4", 5}, {L"rvxL5", 6}, {L"rvxL6", 7}, {L"rvxL7", 8}}},
      {L"rvxAnalog", {{L"rvxAA", 1}, {L"rvxAB", 2}, {L"rvxAC", 3}, {L"rvxAD", 4}}},
      {L"rvxMotor", {{L"rvxMA", 1}, {L"rvxMB", 2}, {L"rvxMC", 3}, {L"rvxMD", 4}}},
  };
  for (const auto& [enumeration, members] : expected) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(enumeration)));
    ComPtr<ITypeInfo> info = Find(enumeration);
    ASSERT_TRUE(info);
    TYPEATTR* attributes = nullptr;
    ASSERT_HRESULT_SUCCEEDED(info->GetTypeAttr(&attributes));
    const WORD count = attributes->cVars;
    EXPECT_EQ(attributes->typekind, TKIND_ENUM);
    info->ReleaseTypeAttr(attributes);
    Members held;
    for (UINT index = 0; index < count; ++index) {
      VARDESC* variable = nullptr;
      ASSERT_HRESULT_SUCCEEDED(info->GetVarDesc(index, &variable));
      VARIANT value;
      VariantInit(&value);
      // Converted to a long before comparison, so the integer type in which the library stores the
      // constant does not matter.
      VariantChangeType(&value, variable->lpvarValue, 0, VT_I4);
      // The member's name is fetched through its memid, before the VARDESC holding that id is
      // released.
      held.emplace_back(Name(info.Get(), variable->memid), V_I4(&value));
      info->ReleaseVarDesc(variable);
    }
    EXPECT_THAT(held, ElementsAreArray(members));
  }
}

// The version resource, as Explorer and installers read it.
class VersionResource : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring path = TolvekDllPath();
    DWORD ignored = 0;
    // The size is 0 when the file or its version resource cannot be read, which leaves the block
    // empty and stops the test at the next line.
    block_.resize(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    ASSERT_FALSE(block_.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block_.size()),
                                    block_.data()));
  }

  // nullptr when the block has no such entry.
  const void* Query(const std::wstring& entry, UINT* length = nullptr) {
    void* value = nullptr;
    UINT size = 0;
    std::wstring path = entry;
    if (!VerQueryValueW(block_.data(), path.data(), &value, &size)) return nullptr;
    if (length) *length = size;
    // Points into block_ and is not a copy: it must not be freed, and it is valid only while the
    // fixture's buffer stays unchanged.
    return value;
  }

  std::vector<BYTE> block_;
};

// Each pair of DWORDs packs four 16-bit parts: 0x00010000 is 1 and 0, 0x00000005 is 0 and 5,
// together 1.0.0.5. The single backslash asks for the root block that holds them.
TEST_F(VersionResource, FixedVersionIsOneZeroZeroFive) {
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(Query(L"\\"));
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000005u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000005u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(VersionResource, GermanUnicodeStringsWithSelfRegistration) {
  // The entry is an array of language and code page pairs; the two WORDs read below are the first
  // pair.
  const auto* translation = static_cast<const WORD*>(Query(L"\\VarFileInfo\\Translation"));
  ASSERT_NE(translation, nullptr);
  // 0x0407 is German (Germany) and 1200 is UTF-16. Since 1200 is 0x04B0, the pair yields the key
  // 040704B0 under which the strings are looked up below.
  EXPECT_EQ(translation[0], 0x0407);
  EXPECT_EQ(translation[1], 1200);

  const std::vector<std::pair<std::wstring, std::wstring>> strings = {
      {L"FileDescription", L"TolvekRavix : Basisklasse f\u00fcr die Ravix"},
      {L"ProductName", L"Tolvek"},
      {L"InternalName", L"Tolvek"},
      {L"OriginalFilename", L"Tolvek.dll"},
      {L"FileVersion", L"1.00.0005"},
      {L"ProductVersion", L"1.00.0005"},
      {L"OLESelfRegister", L""},
  };
  for (const auto& [key, text] : strings) {
    SCOPED_TRACE(::testing::PrintToString(key));
    const auto* value =
        static_cast<const wchar_t*>(Query(L"\\StringFileInfo\\040704B0\\" + key));
    // Tests for presence separately from the text, which matters for OLESelfRegister: registration
    // tools look for the key itself.
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::wstring(value), text);
  }
}

}  // namespace
}  // namespace tolvek::testing
