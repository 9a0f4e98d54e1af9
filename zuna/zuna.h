#pragma once
// The ZUNA serialization library: wire types and errors, the encoder
// (Zunarizer), the decoder (Dezunarizer), Document, Any and Raw.
#include "zuna/decoder.h"     // IWYU pragma: export
#include "zuna/document.h"    // IWYU pragma: export
#include "zuna/encoder.h"     // IWYU pragma: export
#include "zuna/record.h"      // IWYU pragma: export
#include "zuna/values.h"      // IWYU pragma: export
#include "zuna/wire.h"        // IWYU pragma: export
