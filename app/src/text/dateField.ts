// Words of the date field.
export const dateField = {
  placeholder: (today: string) => `e.g. ${today}`,
  invalidDay: (example: string) => `Type a date like ${example}.`,
  beforeMin: (min: string) => `Pick a day on or after ${min}.`,
  afterMax: (max: string) => `Pick a day on or before ${max}.`,
  invalidTime: (example: string) => `Type a time like ${example}.`,
  chooseDate: "Choose a date",
  calendar: "Calendar",
  previousMonth: "Previous month",
  nextMonth: "Next month",
  today: "Today",
  clear: "Clear",
} as const;
