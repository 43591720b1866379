// ICU, opened on its first use. The game needs little of it, and late: line breaking when a text
// is wider than its box, the letter and space categories of what a child types into the login
// panel, and the collation that orders the names of serialised fields. Linking ICU made the
// dynamic loader map and relocate its three libraries before the first frame (its collation
// library alone keeps a mebibyte of pages), so nothing links it: the functions of its C interface
// that we call are defined here, and each looks up ICU's own on its first call. ICU's headers
// give every name its version suffix (ubrk_open is ubrk_open_72), so the definitions below and
// the names looked up carry the suffix of the ICU the code is compiled against. A function
// missing here fails the link of whoever calls it; add it below.
//
// Where ICU cannot be opened, the calls fail as ICU fails without its data: U_MISSING_RESOURCE_ERROR
// and no iterator or collator, which every caller handles (spaces as the only line breaks, byte
// order for names), and every character is unassigned: no letter, digit or space.
#include <dlfcn.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/utext.h>

#include <cstdio>

#if !defined(MB_ICU_UC_SONAME) || !defined(MB_ICU_I18N_SONAME)
#error "MB_ICU_UC_SONAME and MB_ICU_I18N_SONAME (the sonames of ICU's libraries) are set by engine/ui/CMakeLists.txt"
#endif

namespace {

void* Open(const char* soname) {
  void* h = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!h) std::fprintf(stderr, "[text] cannot open %s: %s\n", soname, dlerror());
  return h;
}

void* Common() {
  static void* const handle = Open(MB_ICU_UC_SONAME);
  return handle;
}

void* Collation() {
  static void* const handle = Open(MB_ICU_I18N_SONAME);
  return handle;
}

// ICU's definition of `name` in `lib` (nullptr when either is missing); the handle's own lookup
// starts in that library, so it never finds the definitions below.
template <class Fn>
Fn Real(void* lib, const char* name) {
  return lib ? reinterpret_cast<Fn>(dlsym(lib, name)) : nullptr;
}

bool Missing(UErrorCode* status) {
  if (status && U_SUCCESS(*status)) *status = U_MISSING_RESOURCE_ERROR;
  return false;
}

}  // namespace

// The name with its version suffix, as the headers' renaming macros spell it.
#define MB_ICU_NAME_OF(name) #name
#define MB_ICU_NAME(name) MB_ICU_NAME_OF(name)
// Each function keeps its pointer in a static of its own, looked up once (thread-safe).
#define MB_ICU_REAL(lib, name) static const auto real = Real<decltype(&name)>(lib(), MB_ICU_NAME(name))

U_CAPI UBreakIterator* U_EXPORT2 ubrk_open(UBreakIteratorType type, const char* locale, const UChar* text,
                                          int32_t textLength, UErrorCode* status) {
  MB_ICU_REAL(Common, ubrk_open);
  if (!real) return Missing(status), nullptr;
  return real(type, locale, text, textLength, status);
}

U_CAPI void U_EXPORT2 ubrk_setUText(UBreakIterator* bi, UText* text, UErrorCode* status) {
  MB_ICU_REAL(Common, ubrk_setUText);
  if (!real) return (void)Missing(status);
  real(bi, text, status);
}

U_CAPI int32_t U_EXPORT2 ubrk_next(UBreakIterator* bi) {
  MB_ICU_REAL(Common, ubrk_next);
  return real ? real(bi) : UBRK_DONE;
}

U_CAPI void U_EXPORT2 ubrk_close(UBreakIterator* bi) {
  MB_ICU_REAL(Common, ubrk_close);
  if (real) real(bi);
}

U_CAPI UText* U_EXPORT2 utext_openUTF8(UText* ut, const char* s, int64_t length, UErrorCode* status) {
  MB_ICU_REAL(Common, utext_openUTF8);
  if (!real) return Missing(status), nullptr;
  return real(ut, s, length, status);
}

U_CAPI UText* U_EXPORT2 utext_close(UText* ut) {
  MB_ICU_REAL(Common, utext_close);
  return real ? real(ut) : nullptr;
}

U_CAPI UBool U_EXPORT2 u_isalpha(UChar32 c) {
  MB_ICU_REAL(Common, u_isalpha);
  return real ? real(c) : false;
}

U_CAPI UBool U_EXPORT2 u_isdigit(UChar32 c) {
  MB_ICU_REAL(Common, u_isdigit);
  return real ? real(c) : false;
}

U_CAPI UBool U_EXPORT2 u_isUWhiteSpace(UChar32 c) {
  MB_ICU_REAL(Common, u_isUWhiteSpace);
  return real ? real(c) : false;
}

U_CAPI int8_t U_EXPORT2 u_charType(UChar32 c) {
  MB_ICU_REAL(Common, u_charType);
  return real ? real(c) : static_cast<int8_t>(U_UNASSIGNED);
}

U_CAPI UCollator* U_EXPORT2 ucol_open(const char* loc, UErrorCode* status) {
  MB_ICU_REAL(Collation, ucol_open);
  if (!real) return Missing(status), nullptr;
  return real(loc, status);
}

U_CAPI UCollationResult U_EXPORT2 ucol_strcollUTF8(const UCollator* coll, const char* source, int32_t sourceLength,
                                                   const char* target, int32_t targetLength, UErrorCode* status) {
  MB_ICU_REAL(Collation, ucol_strcollUTF8);
  if (!real) return Missing(status), UCOL_EQUAL;
  return real(coll, source, sourceLength, target, targetLength, status);
}

U_CAPI void U_EXPORT2 ucol_close(UCollator* coll) {
  MB_ICU_REAL(Collation, ucol_close);
  if (real) real(coll);
}
