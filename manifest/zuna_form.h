#pragma once
// The manifest's ZUNA form. Every record is a pack of its fields in a fixed
// order, written into a fresh Zunarizer and packed into the enclosing one;
// every list is a pack too, also when empty. Unlike the text forms, nothing
// is left out: a constant keeps its empty deps pack, every routine its
// empty catches pack and all three code forms.
//
// Slots and method codes are one-byte integers (0 is 03 00); pointers and
// dependencies are minimal (0 has no data byte). A typedef's data is a bare
// word, not a pack. The writer cannot fail on these records.
#include "manifest/manifest.h"
#include "support/hostvalue.h"
#include "zuna/encoder.h"

namespace manifest {

// The manifest pack: syntax, engine {kind, flags}, elements from pointer 0.
void zunarize_manifest(const Manifest& manifest, zuna::Zunarizer& z);
// The encoding of that one pack.
support::Bytes manifest_zuna_bytes(const Manifest& manifest);

// The records, each written as one element of z.
void zunarize_element(const Element& element, zuna::Zunarizer& z);
void zunarize_element_data(const ElementData& data, zuna::Zunarizer& z);
void zunarize_routine(const BuiltRoutine& routine, zuna::Zunarizer& z);
void zunarize_executes(const BuiltInstructions& code, zuna::Zunarizer& z);
void zunarize_type_field(const BuiltTypefield& field, zuna::Zunarizer& z);
void zunarize_method_field(const BuiltMethodField& method, zuna::Zunarizer& z);

}  // namespace manifest
