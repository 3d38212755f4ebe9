// Linked into test programs that read what clients were given: a probe stays attached for the
// whole run, so every client records its calls.
#include "TarnPhoton/ClientProbe.h"

namespace
{
const TarnPhoton::ClientProbe::Attachment gAttachedForTheRun;
}
