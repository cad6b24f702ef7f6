// The first-run wizard, shown by the main view in place of the shell.
import { Wizard, type WizardProps } from "./wizard/Wizard";

export type OnboardingWizardProps = WizardProps;

export function OnboardingWizard(props: OnboardingWizardProps) {
  return <Wizard {...props} />;
}
