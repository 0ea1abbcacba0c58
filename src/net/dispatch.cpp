/*
 * Builds the opcode slot table on first use from six topic tables, decodes each payload into a
 * stack record with a per-message arena, and calls the slot's effect through a generated caller
 * table. NET_EFFECTS is expanded here for size checks, callers, the caller array and the name
 * array, so effect ids, callers and names share one order, with index 0 held by none. net_decode
 * only decodes, so tests can check records without running effects.
 */
#include "net/dispatch.h"

#include <cstring>

#include "net/session.h"

// Each record type must fit the NET_RECORD_BYTES stack buffer that net_dispatch_payload decodes
// into.
#define NET_RECORD_FITS(name, Type) \
  static_assert(sizeof(Type) <= NET_RECORD_BYTES, #Type " fits the record space");
NET_EFFECTS(NET_RECORD_FITS)
#undef NET_RECORD_FITS

static NetEffects s_effects;

NetEffects* net_effects(void) { return &s_effects; }

void net_effects_clear(void) { memset(&s_effects, 0, sizeof s_effects); }

typedef void (*EffectCaller)(const NetEvent* event, const void* record);

// Each caller casts the untyped record back to its effect's type and skips the call while that
// effect pointer is null.
#define NET_EFFECT_CALLER(name, Type)                                  \
  static void call_##name(const NetEvent* event, const void* record) { \
    if (s_effects.name) s_effects.name(event, (const Type*)record);    \
  }
NET_EFFECTS(NET_EFFECT_CALLER)
#undef NET_EFFECT_CALLER

static const EffectCaller s_callers[NET_EFFECT_COUNT] = {nullptr,
#define NET_EFFECT_ENTRY(name, Type) call_##name,
                                                         NET_EFFECTS(NET_EFFECT_ENTRY)
#undef NET_EFFECT_ENTRY
};

static const char* const s_effect_names[NET_EFFECT_COUNT] = {"none",
#define NET_EFFECT_TEXT(name, Type) #name,
                                                             NET_EFFECTS(NET_EFFECT_TEXT)
#undef NET_EFFECT_TEXT
};

const char* net_effect_name(int32_t effect) {
  // Negative ids and ids from NET_EFFECT_COUNT up give an empty name instead of reading past the
  // table.
  return effect >= 0 && effect < NET_EFFECT_COUNT ? s_effect_names[effect] : "";
}

static NetOpcode s_slots[NET_HANDLER_SLOTS];
static int32_t s_slots_ready;

// Later topic tables overwrite earlier ones where they share a slot; the ready flag is set only
// after all six have filled.
static void slots_build(void) {
  net_opcodes_login(s_slots);
  net_opcodes_spawn(s_slots);
  net_opcodes_entity(s_slots);
  net_opcodes_items(s_slots);
  net_opcodes_lists(s_slots);
  net_opcodes_notices(s_slots);
  s_slots[0].present = 0;  // opcode 0 is never a message
  s_slots_ready = 1;
}

const NetOpcode* net_opcode(uint32_t opcode) {
  if (!s_slots_ready) slots_build();
  if (opcode >= NET_HANDLER_SLOTS || !s_slots[opcode].present) return nullptr;
  return &s_slots[opcode];
}

// Not clamped from below: a number under 1 must reach the zone loader's range check and be
// refused there, as one above 65535 is, rather than quietly load the placeholder zone.
int32_t net_zone_number(int32_t zone) {
  // Widened to 64 bits so that INT32_MAX + 2 saturates instead of overflowing, while INT32_MIN + 2
  // stays negative.
  int64_t n = (int64_t)zone + 2;
  if (n > INT32_MAX) n = INT32_MAX;
  return (int32_t)n;
}

int32_t net_decode(uint16_t opcode, const uint8_t* payload, uint32_t length, void* record, Arena* arena,
                   NetEvent* event) {
  const NetOpcode* op = net_opcode(opcode);
  if (!op || !record || !arena || !event) return 0;
  // Zeroed to the record's size, or MsgEmpty's when the opcode reads no payload, so any field a
  // short payload never reaches reads as zero.
  memset(record, 0, op->record ? op->record->size : sizeof(MsgEmpty));
  event->opcode = opcode;
  event->key = op->key;
  event->form = op->form;
  MsgBuf view;
  msgbuf_wrap(&view, payload, length, length);
  if (op->record && !record_decode(op->record, &view, record, arena)) return 0;
  // The check runs only on a fully decoded record; when either step fails, event is already filled
  // but 0 is returned.
  if (op->check && !op->check(&view, record)) return 0;
  if (op->key_of) event->key = op->key_of(record);
  return 1;
}

static Arena* s_message_arena;

void net_dispatch_payload(uint16_t opcode, const uint8_t* payload, uint32_t length) {
  const NetOpcode* op = net_opcode(opcode);
  if (!op) return;
  // Created once with 64 KiB and reset for each message, so strings from the previous message are
  // gone before this decode.
  if (!s_message_arena) s_message_arena = arena_create(64 * 1024);
  arena_reset(s_message_arena);
  alignas(16) uint8_t record[NET_RECORD_BYTES];
  NetEvent event;
  if (!net_decode(opcode, payload, length, record, s_message_arena, &event)) return;
  // The bounds test keeps NONE and any id outside the table from indexing s_callers, whose entry 0
  // is null.
  if (op->effect > 0 && op->effect < NET_EFFECT_COUNT) s_callers[op->effect](&event, record);
  if (op->then > 0 && op->then < NET_EFFECT_COUNT) {
    // The follow-up effect (closing the trade window) carries no text of its own.
    NetEvent then = {event.opcode, 0, NOTICE_NONE};
    MsgEmpty empty = {0};
    s_callers[op->then](&then, &empty);
  }
}

void net_dispatch(const NetMessage* message) {
  if (!message || message->length < 0) return;
  net_dispatch_payload(message->opcode, message->payload, (uint32_t)message->length);
}
