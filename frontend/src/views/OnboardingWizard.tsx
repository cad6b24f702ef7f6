// The first-run wizard, shown by the main view in place of the shell.
export { Wizard as OnboardingWizard } from "./wizard/Wizard";
