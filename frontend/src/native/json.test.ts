import { describe, expect, it } from "vitest";
import { JsonInteger, parseJson, parseJsonExact, stringifyJson } from "./json";

describe("parseJson keeps 64-bit integers exact", () => {
  it.each([
    ["safe integer stays a number", '{"id":42}', { id: 42 }],
    ["largest safe integer stays a number", "9007199254740991", 9007199254740991],
    ["2^53 becomes its text", "9007199254740992", "9007199254740992"],
    ["18-digit id becomes its text", '{"item_id":123456789012345678}', { item_id: "123456789012345678" }],
    ["negative beyond range becomes its text", "[-9007199254740993]", ["-9007199254740993"]],
    ["fractions and exponents are left alone", "[12345678901234567.5,1e300,-0.5]", [Number("12345678901234567.5"), 1e300, -0.5]],
    ["digits inside strings are left alone", '["123456789012345678","a\\"99999999999999999"]', ["123456789012345678", 'a"99999999999999999']],
    ["escaped backslash before a closing quote", '{"p":"c:\\\\","n":99999999999999999}', { p: "c:\\", n: "99999999999999999" }],
    ["nested documents", '{"items":[{"id":100000000000000001,"n":1}],"visible":100000000000000001}', {
      items: [{ id: "100000000000000001", n: 1 }],
      visible: "100000000000000001",
    }],
  ])("%s", (_name, text, expected) => {
    expect(parseJson(text)).toEqual(expected);
  });

  it("rejects text that is not JSON", () => {
    expect(() => parseJson("{id:1}")).toThrow();
  });
});

describe("stringifyJson", () => {
  it.each([
    ["a JsonInteger is written bare", { pads: [{ item_id: new JsonInteger("123456789012345678"), key: "F1" }] },
      '{"pads":[{"item_id":123456789012345678,"key":"F1"}]}'],
    ["undefined members are left out", { path: "/x", body: undefined }, '{"path":"/x"}'],
    ["null stays", { source: null }, '{"source":null}'],
    ["strings are escaped", { t: 'a"</script>\u2028' }, JSON.stringify({ t: 'a"</script>\u2028' })],
    ["empty object", {}, "{}"],
  ])("%s", (_name, value, expected) => {
    expect(stringifyJson(value)).toBe(expected);
  });

  it("refuses anything but decimal digits as an integer", () => {
    expect(() => new JsonInteger("12a")).toThrow();
    expect(() => new JsonInteger("")).toThrow();
  });
});

describe("parseJsonExact reads what stringifyJson writes back unchanged", () => {
  it.each([
    ["large ids in nested objects", '{"pads":[{"item_id":123456789012345678,"key":"F1"}],"n":18446744073709551615}'],
    ["safe numbers, fractions and digit strings", '{"a":42,"b":-0.5,"c":"123456789012345678","d":[1.5]}'],
    ["strings that look like markers", '{"t":"\\u0000x:1","u":"\\u0000"}'],
    ["not an object", "[null,true,\"x\"]"],
  ])("%s", (_name, text) => {
    expect(stringifyJson(parseJsonExact(text))).toBe(text);
  });

  it("turns unsafe non-negative integers into JsonInteger and leaves negative ones as text", () => {
    const value = parseJsonExact("[9007199254740993,-9007199254740993,7]") as unknown[];
    expect(value[0]).toBeInstanceOf(JsonInteger);
    expect(value.slice(1)).toEqual(["-9007199254740993", 7]);
  });
});
