// Documents from the scanner arrive untyped: a field read as an object is one only when it is
// a plain object (not null, not a list).

/** The value as a record of fields, or null when it is not an object. */
export function record(value: unknown): Record<string, unknown> | null {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}
