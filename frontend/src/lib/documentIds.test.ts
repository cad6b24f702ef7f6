import { describe, expect, it } from "vitest";
import { idForBody, idForPath } from "./documentIds";
import { JsonInteger, stringifyJson } from "../native";

describe("item ids in requests", () => {
  it.each([
    [42, "42", "42"],
    ["42", "42", "42"],
    ["123456789012345678", "123456789012345678", "123456789012345678"],
  ] as const)("%j → path %s, body %s", (value, path, body) => {
    expect(idForPath(value)).toBe(path);
    expect(stringifyJson({ item_id: idForBody(value) })).toBe(`{"item_id":${body}}`);
  });

  it("never sends a big id through a rounding Number", () => {
    expect(idForBody("123456789012345678")).toBeInstanceOf(JsonInteger);
  });
});
