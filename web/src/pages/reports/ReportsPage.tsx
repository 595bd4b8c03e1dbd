import { ChartColumn } from 'lucide-react';
import { PagePlaceholder } from '../../components/PagePlaceholder';
import './reports.css';

/** The Reports page. */
export default function ReportsPage() {
  return (
    <div className="dwv-reports">
      <PagePlaceholder icon={ChartColumn} title="Reports" />
    </div>
  );
}
