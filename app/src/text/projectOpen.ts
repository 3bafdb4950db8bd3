// Words of opening an existing project: the intake cards on Home.
const grouped = (n: number) => n.toLocaleString("en-US");

export const projectOpen = {
  checking: (folder: string) => `Checking ${folder}…`,
  unpacking: (folder: string) => `Unpacking ${folder}…`,
  cancel: "Cancel",
  dismiss: "Dismiss",
  projectsFound: (n: number, folder: string) => `${grouped(n)} Godot projects found in ${folder}`,
  chooseOne: "Choose one to open.",
  chooseAnother: "Choose another folder…",
  noProject: (folder: string) => `No Godot project in ${folder}`,
  noProjectLine: "No project.godot in this folder or 3 levels below it.",
  cantOpen: (folder: string) => `Can’t open ${folder}`,
  noReason: "The folder check didn't say why.",
  unreadCheck: "This version of Zembrook can't read what the folder check said. Update Zembrook, then check the folder again.",
  foundOne: (name: string, folder: string) => `Opening ${name}, the Godot project found in ${folder}.`,
  notAllowed: "Zembrook isn’t allowed to open this folder. Give it access to the folder your projects are in, then open the project again.",
  createHere: "Create project here",
  creating: "Creating project.godot…",
  landedElsewhere: (folder: string) => `That folder already had files in it, so the project is in ${folder}.`,
  inPlaceAlreadyProject: "This folder already contains a Godot project.",
  inPlaceNotEmpty: "This folder isn’t empty. Choose an empty folder to create a project in.",
  existingTitle: (folder: string) => `Open the existing ${folder} folder?`,
  existingLine: (zip: string, folder: string) => `${zip} would unpack into ${folder}, and a folder is already there. Zembrook won’t unpack over it.`,
  openExisting: "Open folder",
  rootFailed: "Zembrook couldn’t open this project’s folder. Check that it is still where it was, then open the project again.",
} as const;
