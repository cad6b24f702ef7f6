// The page's embedded pictures by the ids the views use. Importing them here is what makes
// the bundler emit each picture under its base name plus content hash.
import styleRealistic from "../assets/style-realistic.webp";
import styleAnime from "../assets/style-anime.webp";
import styleToy from "../assets/style-toy.webp";
import styleCozy from "../assets/style-cozy.webp";
import arcaneLight from "../assets/vfx-arcane-light.webp";
import arcaneDark from "../assets/vfx-arcane-dark.webp";
import psionicLight from "../assets/vfx-psionic-light.webp";
import psionicDark from "../assets/vfx-psionic-dark.webp";
import lightningLight from "../assets/vfx-lightning-light.webp";
import lightningDark from "../assets/vfx-lightning-dark.webp";
import subtleLight from "../assets/vfx-subtle-light.webp";
import subtleDark from "../assets/vfx-subtle-dark.webp";

export type StyleId = "realistic" | "anime" | "stylized_3d" | "cozy";
export type VfxPreset = "arcane" | "psionic" | "lightning" | "subtle";

/** Object-style cards: style id → picture URL. */
export const styleArtImages: Record<StyleId, string> = {
  realistic: styleRealistic,
  anime: styleAnime,
  stylized_3d: styleToy,
  cozy: styleCozy,
};

/** Effect previews: preset → the picture for each theme (the style sheet shows one). */
export const vfxArtImages: Record<VfxPreset, { light: string; dark: string }> = {
  arcane: { light: arcaneLight, dark: arcaneDark },
  psionic: { light: psionicLight, dark: psionicDark },
  lightning: { light: lightningLight, dark: lightningDark },
  subtle: { light: subtleLight, dark: subtleDark },
};
