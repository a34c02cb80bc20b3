/*
 * Tries the kinds of debug information one after another and hands the first usable source to the
 * caller. The || chain stops at the first success, so later kinds aren't even opened.
 */
#include "crashreport/debuginfo/debug_info_chooser.h"

#include "crashreport/debuginfo/debug_info_dwarf.h"
#include "crashreport/debuginfo/debug_info_jedy.h"
#include "crashreport/debuginfo/debug_info_map.h"
#include "crashreport/debuginfo/debug_info_td32.h"

namespace crashtrap {
namespace {

template <class T> bool tryKind(const TCTModuleRef &module, std::unique_ptr<TCTDebugInfoSource> &source)
{
    std::unique_ptr<TCTDebugInfoSource> candidate = TCTDebugInfoSource::Create<T>(module);
    if (!candidate->opened() || !candidate->Valid())
        return false;
    // Ownership passes on only here; a rejected candidate is destroyed on return and `source`
    // stays empty for the next kind.
    source = std::move(candidate);
    return true;
}

} // namespace

bool ChooseDebugInfoSource(const TCTModuleRef &module, std::unique_ptr<TCTDebugInfoSource> &source)
{
    if (source)
        return false;
    return tryKind<TCTDebugInfoJedy>(module, source) || tryKind<TCTDebugInfoMap>(module, source) ||
           tryKind<TCTDebugInfoTD32>(module, source) || tryKind<TCTDebugInfoDwarf>(module, source);
}

} // namespace crashtrap
